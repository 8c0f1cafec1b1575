// Receiver of the datagrams that a control channel's reader thread takes from its socket.
#pragma once

#include <cstdint>
#include <string>

namespace opix {

class IComListener {
public:
    virtual ~IComListener() = default;
    // One whole datagram; the result (its size) is not used by the reader.
    virtual int32_t onData(const std::string& datagram) = 0;
    virtual int32_t onConnectionLost() { return 0; }
    virtual void onReaderStopped() {}
};

} // namespace opix
