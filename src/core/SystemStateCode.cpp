/*
 * Names state values and sorts them into groups by plain comparison; nothing is stored between
 * calls, so several threads can ask at once.
 */
#include "SystemStateCode.h"

namespace {

// Indexed by the enum's number, so the order must follow SystemState exactly. One text too few
// would still compile and leave a null pointer, from which no std::string can be built.
const char* const kStateTexts[kSystemStateCount] = {
    "Init",         "HwStandBy", "HwStart",  "HWStop",           "Idle",
    "Measure",      "Start",     "Stop",     "Pause",            "Resume",
    "Rewrite",      "UserResponse", "Preview", "Prepare",        "Finish",
    "ReProcess",    "Recalculate", "RecalculateStart", "RecalculateStop", "Quit",
    "Error",        "ErrorFatal", "ErrorWithQuit",
};

}  // namespace

std::string SystemStateToText(int32_t state)
{
    if (state < 0 || state >= kSystemStateCount)
        return "Unknown";
    return kStateTexts[state];
}

std::string SystemStateToText(SystemState state)
{
    return SystemStateToText(static_cast<int32_t>(state));
}

bool IsMeasurementRunning(SystemState state)
{
    return state == SystemState::Measure || state == SystemState::Pause || state == SystemState::Resume;
}

bool IsErrorState(SystemState state)
{
    return state == SystemState::Error || state == SystemState::ErrorFatal || state == SystemState::ErrorWithQuit;
}

bool IsReEvaluationState(SystemState state)
{
    return state == SystemState::RecalculateStart || state == SystemState::Recalculate ||
           state == SystemState::RecalculateStop;
}

// Asking for the state already held counts as well: Measure to Measure is true, Idle to Measure is
// false.
bool IsChangeWithinRunningMeasurement(SystemState current, SystemState requested)
{
    return IsMeasurementRunning(current) && IsMeasurementRunning(requested);
}
