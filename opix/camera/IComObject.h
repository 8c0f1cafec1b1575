// A channel that sends datagrams to one camera port and reads from it.
#pragma once

#include <cstdint>

namespace opix {

class IComObject {
public:
    virtual ~IComObject() = default;
    virtual int open() = 0;
    // The unpadded length when sent, 0 when nothing went out, -3 on a socket error.
    virtual int write(const char* data, int32_t length) = 0;
    virtual int lockedRead(char* buffer, int32_t length) = 0;
    // Hands every datagram that has already arrived to the channel's listener, on the caller's thread, and
    // returns when each has been handled: their count, or a negative result on a socket error.
    virtual int readWaiting() = 0;
    virtual int cancel() = 0;
    virtual int close() = 0;
};

} // namespace opix
