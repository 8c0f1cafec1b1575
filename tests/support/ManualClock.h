// A clock for tests: time stands still until someone sleeps or advances it. Safe to share between
// threads; a sleep moves the common time line forward by its length, so waits of seconds pass at once.
#pragma once

#include "core/Clock.h"

#include <atomic>
#include <thread>

class CManualClock : public CClock {
public:
    explicit CManualClock(int64_t startMs = 0) : m_nowMs(startMs) {}

    int64_t NowMs() const override { return m_nowMs.load(); }

    void SleepMs(int64_t ms) override
    {
        if (ms <= 0)
            return;
        m_sleptMs += ms;
        m_nowMs += ms;
        std::this_thread::yield();  // let other threads run, as a real sleep would
    }

    void AdvanceMs(int64_t ms) { m_nowMs += ms; }

    // Sum of all sleeps so far, so tests can assert how long the code under test chose to wait.
    int64_t SleptMs() const { return m_sleptMs.load(); }

private:
    std::atomic<int64_t> m_nowMs;
    std::atomic<int64_t> m_sleptMs{0};
};
