// A shared mutex that lets a waiting writer in before any reader that comes after it. The system's own
// reader-writer lock lets new readers in while a writer waits, so that two readers taking turns without pause
// (two GUIs asking one after the other) keep a writer (the data thread closing a measurement) out for as long
// as they go on. Usable with std::unique_lock and std::shared_lock.
//
// A waiter that must not wait without end (a GUI connection, while the holder reads a hung disk) takes it with
// LockUnless or LockSharedUnless, which give up once what the caller names comes true.
#pragma once

#include <chrono>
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

    // lock, unless giveUp() comes true while others hold it: then false, without the lock. giveUp is looked at
    // every pollPeriod of the wait, outside the mutex's own lock, so that it may take locks of its own; a lock
    // that is free is taken without a look.
    template <typename GiveUp>
    bool LockUnless(GiveUp giveUp, std::chrono::milliseconds pollPeriod)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        ++m_waitingWriters;
        if (!WaitUnless(guard, [this] { return !m_writing && m_readers == 0; }, giveUp, pollPeriod)) {
            --m_waitingWriters;
            guard.unlock();
            // The readers that waited only for this writer go on.
            m_changed.notify_all();
            return false;
        }
        --m_waitingWriters;
        m_writing = true;
        return true;
    }

    // lock_shared, unless giveUp() comes true first; as LockUnless.
    template <typename GiveUp>
    bool LockSharedUnless(GiveUp giveUp, std::chrono::milliseconds pollPeriod)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!WaitUnless(guard, [this] { return !m_writing && m_waitingWriters == 0; }, giveUp, pollPeriod))
            return false;
        ++m_readers;
        return true;
    }

private:
    // Waits until free(); false when giveUp() came true first. A free lock costs no more than lock's look.
    template <typename Free, typename GiveUp>
    bool WaitUnless(std::unique_lock<std::mutex>& guard, Free free, GiveUp& giveUp, std::chrono::milliseconds pollPeriod)
    {
        while (!free()) {
            m_changed.wait_for(guard, pollPeriod);
            if (free())
                return true;
            guard.unlock();
            const bool givenUp = giveUp();
            guard.lock();
            if (givenUp && !free())
                return false;
        }
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_readers = 0;
    int m_waitingWriters = 0;
    bool m_writing = false;
};
