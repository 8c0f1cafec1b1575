// A UDP socket whose read can be cancelled from another thread: the frame grabber's data socket, whose
// receiver waits without limit until a datagram arrives or the grabber stops. The cancel signal is an
// event file descriptor that stays set until a read that had to wait consumes it.
#pragma once

#include "IUDPConnection.h"

class UDPConnectionAsynch : public opix::IUDPConnection {
public:
    UDPConnectionAsynch();
    ~UDPConnectionAsynch() override;

    int open(const char* remoteAddress, int remotePort, const char* localAddress, int localPort,
             int sendBufferBytes, int receiveBufferBytes) override;
    // Not available on this kind: -1.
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
    void closeAll();

    int m_socket;
    uint32_t m_localPort;
    int m_cancelEvent;
    bool m_connected;
    sockaddr_in m_remoteAddress;
    sockaddr_in m_localAddress;
    int m_lastError;
};
