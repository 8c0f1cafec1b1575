// The reader thread of one control channel: hands every datagram that the channel receives to the channel's
// listener, and ends on a stop request (seen within 100 ms) or a socket error. It waits for a datagram
// without the channel's read lock and reads and hands on under it, so that another thread can read away
// what waits (ComEthernet::readWaiting).
#pragma once

#include "WorkerThread.h"

#include <atomic>

namespace opix {

class ComEthernet;
class LogSource;

class EthernetReadThread : public WorkerThread {
public:
    static constexpr int kReceiveBufferBytes = 65535;

    EthernetReadThread(ComEthernet* channel, LogSource* log);

    void setRunning(bool running) { m_running = running; }
    bool isRunningFlag() const { return m_running; }

protected:
    void run() override;

private:
    ComEthernet* m_channel;
    LogSource* m_log;
    std::atomic<bool> m_running;
};

} // namespace opix
