#include "WorkerThread.h"

#include <pthread.h>

#include <chrono>

namespace opix {

WorkerThread::WorkerThread() : m_running(false) {}

WorkerThread::~WorkerThread()
{
    // Derived parts are gone already: their owners stop the thread before deleting it.
    join();
}

void WorkerThread::start(Priority)
{
    // Unprivileged Linux processes get no real-time scheduling: every thread keeps the default policy.
    join();
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_running = true;
    }
    m_thread = std::thread(&WorkerThread::body, this);
}

void WorkerThread::body()
{
    run();
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_running = false;
    m_ended.notify_all();
}

bool WorkerThread::wait(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_stateLock);
    if (timeoutMs < 0)
        m_ended.wait(guard, [this] { return !m_running; });
    else if (!m_ended.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !m_running; }))
        return false;
    guard.unlock();
    join();
    return true;
}

bool WorkerThread::isRunning() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_running;
}

void WorkerThread::terminate()
{
    if (isRunning() && m_thread.joinable()) {
        pthread_cancel(m_thread.native_handle());
        m_thread.join();
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_running = false;
    }
}

void WorkerThread::join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

} // namespace opix
