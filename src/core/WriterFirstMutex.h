// A shared mutex that lets a waiting writer in before any reader that comes after it. The system's own
// reader-writer lock lets new readers in while a writer waits, so that two readers taking turns without pause
// (two GUIs asking one after the other) keep a writer (the data thread closing a measurement) out for as long
// as they go on. Usable with std::unique_lock and std::shared_lock.
#pragma once

#include <condition_variable>
#include <mutex>

class CWriterFirstMutex {
public:
    void lock()
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        ++m_waitingWriters;
        m_changed.wait(guard, [this] { return !m_writing && m_readers == 0; });
        --m_waitingWriters;
        m_writing = true;
    }

    void unlock()
    {
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            m_writing = false;
        }
        m_changed.notify_all();
    }

    void lock_shared()
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [this] { return !m_writing && m_waitingWriters == 0; });
        ++m_readers;
    }

    void unlock_shared()
    {
        bool last = false;
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            last = --m_readers == 0;
        }
        if (last)
            m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_readers = 0;
    int m_waitingWriters = 0;
    bool m_writing = false;
};
