// The reader thread of one control channel: hands every datagram that the channel receives to the
// listener, and ends on a stop request (seen within 100 ms) or a socket error.
#pragma once

#include "WorkerThread.h"

#include <atomic>

namespace opix {

class ComEthernet;
class IComListener;
class LogSource;

class EthernetReadThread : public WorkerThread {
public:
    static constexpr int kReceiveBufferBytes = 65535;

    EthernetReadThread(ComEthernet* channel, IComListener* listener, LogSource* log);

    void setRunning(bool running) { m_running = running; }
    bool isRunningFlag() const { return m_running; }

protected:
    void run() override;

private:
    ComEthernet* m_channel;
    IComListener* m_listener;
    LogSource* m_log;
    std::atomic<bool> m_running;
};

} // namespace opix
