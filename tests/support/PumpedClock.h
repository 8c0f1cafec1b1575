// A manual clock that runs a pump after every sleep. Code under test that waits for bytes sleeps in 1 ms
// steps; the pump lets a fake peer in the same thread read what was sent and answer, so that a whole
// exchange runs in one thread, in a fixed order, with waits of seconds passing at once.
#pragma once

#include "support/ManualClock.h"

#include <functional>
#include <utility>

class CPumpedClock : public CManualClock {
public:
    void SetPump(std::function<void()> pump) { m_pump = std::move(pump); }

    void SleepMs(int64_t ms) override
    {
        CManualClock::SleepMs(ms);
        if (m_pump && !m_pumping) {
            m_pumping = true;
            m_pump();
            m_pumping = false;
        }
    }

private:
    std::function<void()> m_pump;
    bool m_pumping = false;
};
