// A clock for tests: time stands still until someone sleeps or advances it. Safe to share between
// threads; a sleep moves the common time line forward by its length, so waits of seconds pass at once.
#pragma once

#include "core/Clock.h"

#include <atomic>
#include <chrono>
#include <sys/prctl.h>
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
        LetOtherThreadsRun();
    }

    void AdvanceMs(int64_t ms) { m_nowMs += ms; }

    // Sum of all sleeps so far, so tests can assert how long the code under test chose to wait.
    int64_t SleptMs() const { return m_sleptMs.load(); }

private:
    // Lets other threads run, as a real sleep would: a peer thread that answers, or the kernel's worker that hands
    // bytes written to a pseudo-terminal on. A sleep of a microsecond, not a yield: a thread that yields to a busy
    // process on its processor waits out that process's whole time slice (milliseconds) for every step of a wait
    // of thousands, where a sleeper is woken as soon as its timer fires. The thread's timer slack is cut to a
    // microsecond so that the sleep is as short on a quiet machine.
    static void LetOtherThreadsRun()
    {
        thread_local const bool slackCut = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
        (void)slackCut;
        std::this_thread::sleep_for(std::chrono::microseconds(1));
    }

    std::atomic<int64_t> m_nowMs;
    std::atomic<int64_t> m_sleptMs{0};
};
