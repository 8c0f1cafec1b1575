// One UDP socket of the camera library. Results are -1 on failure; the socket's error number is then
// available from getLastError. Nothing here logs: the callers do.
#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace opix {

class IUDPConnection {
public:
    static constexpr uint32_t kWaitForeverMs = 0xFFFFFFFFu;

    // Empty address texts mean none (local: any address); port 0 lets the system choose.
    virtual int open(const char* remoteAddress, int remotePort, const char* localAddress, int localPort,
                     int sendBufferBytes, int receiveBufferBytes) = 0;
    // One datagram, waiting without limit.
    virtual int recv(char* buffer, int length) = 0;
    // One datagram within timeoutMs (kWaitForeverMs: no limit); 0 when none came.
    virtual int read(char* buffer, int length, uint32_t timeoutMs) = 0;
    // Waits at most timeoutMs until a datagram can be read, without reading it: 1 when one waits, 0 when
    // none came (or the wait was cancelled).
    virtual int waitForData(uint32_t timeoutMs) = 0;
    virtual int send(const char* data, int length) = 0;
    virtual int sendTo(const char* data, int length, const sockaddr_in& destination) = 0;
    // A test aid for lossy links: drops the datagram with the given probability, reporting it as sent.
    virtual int sendWithLoss(const char* data, int length, float lossProbability) = 0;
    virtual int close() = 0;
    virtual uint32_t getLocalPort() = 0;
    virtual const sockaddr_in* getRemoteAddress() = 0;
    virtual const sockaddr_in* getLocalAddress() = 0;
    virtual void cancelRead() = 0;
    virtual int getLastError() = 0;
    virtual int connect(const char* remoteAddress, int remotePort) = 0;
    virtual void setBroadcast() = 0;
    virtual ~IUDPConnection() = default;
};

} // namespace opix
