// A blocking UDP socket whose timed reads wait for readability first. Used for the camera's control and
// error channels and the request-control handshake. Its reads cannot be cancelled.
#pragma once

#include "IUDPConnection.h"

namespace opix {

class UDPConnectionClassic : public IUDPConnection {
public:
    UDPConnectionClassic();
    ~UDPConnectionClassic() override;

    int open(const char* remoteAddress, int remotePort, const char* localAddress, int localPort,
             int sendBufferBytes, int receiveBufferBytes) override;
    int recv(char* buffer, int length) override;
    int read(char* buffer, int length, uint32_t timeoutMs) override;
    int waitForData(uint32_t timeoutMs) override;
    int send(const char* data, int length) override;
    int sendTo(const char* data, int length, const sockaddr_in& destination) override;
    int sendWithLoss(const char* data, int length, float lossProbability) override;
    int close() override;
    uint32_t getLocalPort() override;
    const sockaddr_in* getRemoteAddress() override;
    const sockaddr_in* getLocalAddress() override;
    void cancelRead() override;
    int getLastError() override;
    int connect(const char* remoteAddress, int remotePort) override;
    void setBroadcast() override;

private:
    int fail();

    int m_socket;
    uint32_t m_localPort;
    sockaddr_in m_remoteAddress;
    sockaddr_in m_localAddress;
    bool m_connected;
    int m_lastError;
};

} // namespace opix
