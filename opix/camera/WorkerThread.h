// The thread base of the library's threads (channel readers, scan receiver, callback thread): start, a
// bounded wait for the end, and a hard stop as the last resort. Built on std::thread so that every join is
// visible to the thread sanitizer.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace opix {

class WorkerThread {
public:
    enum Priority { InheritPriority, HighPriority, HighestPriority };

    WorkerThread();
    virtual ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts run() on a new thread; a thread that ran before is joined first.
    void start(Priority priority = InheritPriority);
    // True when the thread has ended (or never started) within timeoutMs; negative waits without limit.
    bool wait(int timeoutMs = -1);
    bool isRunning() const;
    // Cancels a thread that does not end by itself; it must be blocked in a cancellation point.
    void terminate();

protected:
    virtual void run() = 0;

private:
    void body();
    void join();

    std::thread m_thread;
    mutable std::mutex m_stateLock;
    std::condition_variable m_ended;
    bool m_running;
};

} // namespace opix
