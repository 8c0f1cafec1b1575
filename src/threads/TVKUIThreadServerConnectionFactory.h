// Turns every socket that the GUI server accepts into one trolley connection serving the data model.
#pragma once

#include "core/Clock.h"

#include <Poco/Net/TCPServerConnectionFactory.h>

#include <atomic>
#include <memory>

class CDataModel;

class CTVKUIThreadServerConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
public:
    // idleClock: the clock by which each connection tells that its GUI is idle.
    explicit CTVKUIThreadServerConnectionFactory(CDataModel* dataModel,
                                                 std::shared_ptr<const std::atomic<bool>> stopFlag = nullptr,
                                                 CClock& idleClock = CClock::System())
        : m_dataModel(dataModel), m_stopFlag(std::move(stopFlag)), m_idleClock(idleClock)
    {
    }

    // The TCP server owns the connection and deletes it when its run returns.
    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override;

private:
    CDataModel* m_dataModel;
    std::shared_ptr<const std::atomic<bool>> m_stopFlag;
    CClock& m_idleClock;
};
