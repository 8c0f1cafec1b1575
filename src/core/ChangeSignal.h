// Tells the threads that wait for something (the system state, the data model's creation) that it may have
// changed. A waiter takes the count of notifications before it looks, and waits only while the count is still
// the one it took: a change between its look and its wait is never missed, and the wait ends as soon as the
// change comes instead of after a fixed pause. A notification without a change is harmless (the waiter looks
// again), so a thread may also be woken to notice a request of another kind, such as a stop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CChangeSignal {
public:
    // The notifications so far.
    uint64_t GetCount() const;
    // Counts a notification and wakes every waiter.
    void Notify();
    // Waits until the count differs from seen, at most limitMs; whether it does.
    bool WaitAfter(uint64_t seen, int64_t limitMs) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    uint64_t m_count = 0;
};
