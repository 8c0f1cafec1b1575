// The bottom layer of a camera's control protocol: writes outgoing messages to the control channel (handing
// longer ones to the compound layer) and sorts every incoming datagram by its logical channel.
#pragma once

#include "IComListener.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace opix {
class IComObject;
class LogSource;
}

namespace tavol_proto {

class UpperProtocol;

class Physical : public opix::IComListener {
public:
    explicit Physical(const std::string& name);
    ~Physical() override;

    // The first layer registered for a channel stays; returns true either way.
    bool addChannel(UpperProtocol* layer);
    void setCom(opix::IComObject* com) { m_com = com; }

    int32_t onData(const std::string& datagram) override;
    // Up to 1200 bytes go out as one datagram (the channel's result); longer ones through the compound layer
    // (0), or -1 without one. The flag is not used.
    int32_t send(const std::string& message, int flag = 0);
    // Has every datagram that already waits on the channel handed to its layer now (see
    // IComObject::readWaiting); 0 without a channel.
    int32_t readWaiting();

private:
    opix::IComObject* m_com;
    std::map<uint32_t, UpperProtocol*> m_channels;
    std::unique_ptr<opix::LogSource> m_log;
};

} // namespace tavol_proto
