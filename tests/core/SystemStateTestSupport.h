// Helpers for the system-state tests: a state machine whose clock steps one second per time stamp, and a
// way to put a machine into any state through its public operations.
#pragma once

#include "core/SystemState.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <vector>

// Stamps taken in a fixed order must compare in that order, however fast the test runs.
class CSteppingSystemState : public CSystemState {
public:
    int StampCount() const { return m_stamps; }

protected:
    Poco::LocalDateTime Now() const override
    {
        ++m_stamps;
        return Poco::LocalDateTime(2026, 12, 12, 10, 0, 0) + Poco::Timespan(m_stamps, 0);
    }

private:
    mutable int m_stamps = 0;
};

inline Poco::Logger* QuietLogger()
{
    Poco::Logger& logger = Poco::Logger::get("SystemStateQuiet");
    logger.setLevel(Poco::Message::PRIO_FATAL);
    return &logger;
}

inline const std::vector<SystemState>& AllStates()
{
    static const std::vector<SystemState> states = [] {
        std::vector<SystemState> all;
        for (int32_t v = 0; v < kSystemStateCount; ++v)
            all.push_back(static_cast<SystemState>(v));
        return all;
    }();
    return states;
}

inline const std::vector<RunMode>& AllRunModes()
{
    static const std::vector<RunMode> modes = {MEAS, EVAL, PROC, CALIB};
    return modes;
}

// Puts a machine without observers into the steady state target: Quit allows a request of any state, so
// the way leads through HwStandBy and Quit in measurement mode; the run mode is set last so that no rule of
// the wanted mode stands in the way. No poll follows, so no follow-up has been requested yet.
inline void DriveTo(CSystemState& machine, SystemState target, RunMode mode)
{
    machine.SetRunMode(MEAS);
    machine.Change(SystemState::HwStandBy);
    machine.Changed();
    machine.Change(SystemState::Quit);
    machine.Changed();
    machine.Change(target);
    machine.Changed();
    machine.SetRunMode(mode);
}
