// Turns every socket that the GUI server accepts into one trolley connection serving the data model.
#pragma once

#include <Poco/Net/TCPServerConnectionFactory.h>

#include <atomic>
#include <memory>

class CDataModel;

class CTVKUIThreadServerConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
public:
    explicit CTVKUIThreadServerConnectionFactory(CDataModel* dataModel,
                                                 std::shared_ptr<const std::atomic<bool>> stopFlag = nullptr)
        : m_dataModel(dataModel), m_stopFlag(std::move(stopFlag))
    {
    }

    // The TCP server owns the connection and deletes it when its run returns.
    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override;

private:
    CDataModel* m_dataModel;
    std::shared_ptr<const std::atomic<bool>> m_stopFlag;
};
