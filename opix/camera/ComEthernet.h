// One control channel: a UDP socket connected to one port of the camera, with a reader thread that hands
// every datagram to a listener. The camera has two, the control and the error channel.
#pragma once

#include "IComObject.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace opix {

class EthernetReadThread;
class IComListener;
class IUDPConnection;
class LogSource;

class ComEthernet : public IComObject {
public:
    static constexpr uint32_t kReadWaitMs = 100;
    static constexpr uint32_t kStopWaitMs = 2500;

    // Takes the connection and binds it to a port the system chooses.
    explicit ComEthernet(IUDPConnection* connection);
    ~ComEthernet() override;

    int open() override;
    int write(const char* data, int32_t length) override;
    int lockedRead(char* buffer, int32_t length) override;
    int cancel() override;
    int close() override;

    // -5 when the channel already has a reader (also an ended one).
    int startReader(IComListener* listener);
    int stopReader();
    int setAddress(const std::string& address, int32_t port, int32_t timeoutMs);
    uint32_t getLocalPort() const { return m_localPort; }
    // Host byte order; known once open has connected the socket.
    uint32_t getLocalAddress() const { return m_localAddress; }
    // One receive waiting at most 100 ms: bytes, 0 for nothing, -6 on a socket error.
    int read(char* buffer, int32_t length);

    std::mutex& readLock() { return m_readLock; }
    int lastSocketError() const;

private:
    std::unique_ptr<LogSource> m_log;
    std::string m_address;
    int32_t m_port;
    uint32_t m_localPort;
    uint32_t m_localAddress;
    int32_t m_timeoutMs;
    std::unique_ptr<IUDPConnection> m_connection;
    std::mutex m_readLock;
    bool m_cancelled;
    std::unique_ptr<EthernetReadThread> m_reader;
};

} // namespace opix
