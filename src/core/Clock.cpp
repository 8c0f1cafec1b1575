#include "Clock.h"

#include <chrono>
#include <thread>

CClock& CClock::System()
{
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
