// The clock that paces the simulated devices of a measurement test against each other instead of against
// the wall clock: while the system measures, a device thread's sleep lasts until the device's turn has come
// (the card's next sample, a camera's next profile). Every other sleep is the system clock's, so that the
// threads follow the state machine through its transitions as the product does.
//
// Pacing begins only once Measure is the current state, not as soon as it is requested. The state machine
// requests Measure at the first poll after Start has become current, and a device thread may then still be
// in a sleep it began before: the sleep of its Start step (it read Start as both requested and current) or
// its wait for the others to acknowledge Start. It has not acknowledged Measure yet, and its turn can only
// come from the other devices' measuring, which waits for that very acknowledgement: holding the sleep
// would wait for ever. A thread asked to stop is let go as well, so that
// a failed run ends and reports instead of hanging in the join.
#pragma once

#include "devices/DeviceThread.h"

#include "core/Clock.h"
#include "core/SystemState.h"

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace trolleytest {

class TurnClock : public CClock {
public:
    TurnClock(CSystemState& state, std::function<bool()> turnHasCome)
        : m_state(state), m_turnHasCome(std::move(turnHasCome))
    {
    }

    // Becomes the clock of the device thread, which is let go once it is asked to stop. The clock must
    // outlive the thread object: its destructor may still wait on it.
    void Pace(CDeviceThread& thread)
    {
        m_thread = &thread;
        thread.UseClock(*this);
    }

    int64_t NowMs() const override { return CClock::System().NowMs(); }

    void SleepMs(int64_t ms) override
    {
        if (!IsPacing()) {
            CClock::System().SleepMs(ms);
            return;
        }
        // Leaves the turn when the measurement ends, so that the thread can follow the next state.
        while (IsPacing() && !m_turnHasCome())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

private:
    bool IsPacing() const
    {
        const bool stopping = m_thread != nullptr && m_thread->IsStopRequested();
        return !stopping && m_state.GetRequestedState() == SystemState::Measure &&
               m_state.Changed() == SystemState::Measure;
    }

    CSystemState& m_state;
    const CDeviceThread* m_thread = nullptr;
    std::function<bool()> m_turnHasCome;
};

}  // namespace trolleytest
