/*
 * Supplies steady time and sleeps, and waits that either follow a change signal or, in the base
 * class, sleep the full limit.
 */
#include "Clock.h"

#include "ChangeSignal.h"

#include <chrono>
#include <thread>

CClock& CClock::System()
{
    // Built on the first call; the language makes that initialisation safe when several threads
    // arrive at once.
    static CSystemClock clock;
    return clock;
}

int64_t CSystemClock::NowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CSystemClock::SleepMs(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void CClock::WaitForChange(const CChangeSignal& signal, uint64_t seen, int64_t limitMs)
{
    (void)signal;
    (void)seen;
    SleepMs(limitMs);
}

void CSystemClock::WaitForChange(const CChangeSignal& signal, uint64_t seen, int64_t limitMs)
{
    signal.WaitAfter(seen, limitMs);
}
