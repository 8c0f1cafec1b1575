// The thread that delivers full buffers to the grabber's callback in FGCALLBACK mode, one at a time.
#pragma once

#include "WorkerThread.h"

#include <atomic>
#include <memory>

namespace opix {

class BufferFifo;
class IFGCallbackSubscriber;
class LogSource;

class FgEthCallbackThread : public WorkerThread {
public:
    static constexpr int kGetWaitMs = 500;

    FgEthCallbackThread(BufferFifo* fifo, IFGCallbackSubscriber* subscriber);
    ~FgEthCallbackThread() override;

    void setRunning(bool running) { m_running = running; }

protected:
    void run() override;

private:
    std::atomic<bool> m_running;
    BufferFifo* m_fifo;
    IFGCallbackSubscriber* m_subscriber;
    std::unique_ptr<LogSource> m_log;
};

} // namespace opix
