/*
 * Counts notifications under one mutex and wakes waiters through a condition variable.
 */
#include "ChangeSignal.h"

#include <chrono>

uint64_t CChangeSignal::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

void CChangeSignal::Notify()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
    }
    m_changed.notify_all();
}

bool CChangeSignal::WaitAfter(uint64_t seen, int64_t limitMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before sleeping, so a count already different from seen returns true
    // even with a limit of 0.
    return m_changed.wait_for(lock, std::chrono::milliseconds(limitMs > 0 ? limitMs : 0),
                              [&] { return m_count != seen; });
}
