// One control channel: a UDP socket connected to one port of the camera, with a reader thread that hands
// every datagram to a listener. The camera has two, the control and the error channel.
#pragma once

#include "IComObject.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace opix {

class EthernetReadThread;
class IComListener;
class IUDPConnection;
class LogSource;

class ComEthernet : public IComObject {
public:
    static constexpr uint32_t kReadWaitMs = 100;
    static constexpr uint32_t kStopWaitMs = 2500;
    static constexpr int kMaxDatagramsPerReadWaiting = 256;

    // Takes the connection and binds it to a port the system chooses.
    explicit ComEthernet(IUDPConnection* connection);
    ~ComEthernet() override;

    int open() override;
    int write(const char* data, int32_t length) override;
    int lockedRead(char* buffer, int32_t length) override;
    // Nothing without a reader; a camera that keeps sending cannot hold the caller for more than
    // kMaxDatagramsPerReadWaiting datagrams.
    int readWaiting() override;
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
    // Waits at most timeoutMs for a datagram without reading it: 1 when one waits, 0 when none came, -6 on a
    // socket error.
    int waitForData(uint32_t timeoutMs);

    int lastSocketError() const;

private:
    int readWithin(char* buffer, int32_t length, uint32_t waitMs);

    std::unique_ptr<LogSource> m_log;
    std::string m_address;
    int32_t m_port;
    uint32_t m_localPort;
    uint32_t m_localAddress;
    int32_t m_timeoutMs;
    std::unique_ptr<IUDPConnection> m_connection;
    // Held while a datagram is read and handed on, so that a datagram read by the reader thread has been
    // handled before a readWaiting of another thread returns.
    std::mutex m_readLock;
    IComListener* m_listener;
    std::vector<char> m_readBuffer;
    bool m_cancelled;
    std::unique_ptr<EthernetReadThread> m_reader;
};

} // namespace opix
