// The states the whole core moves through. Every thread polls the one state machine (CSystemState) and acts
// on the state it reads; the numeric values are those the GUI receives and the logs show.
#pragma once

#include <cstdint>
#include <string>

enum class SystemState : int32_t {
    Init = 0,
    HwStandBy = 1,
    HwStart = 2,
    HWStop = 3,
    Idle = 4,
    Measure = 5,
    Start = 6,
    Stop = 7,
    Pause = 8,
    Resume = 9,
    Rewrite = 10,
    UserResponse = 11,
    Preview = 12,
    Prepare = 13,
    Finish = 14,
    ReProcess = 15,
    Recalculate = 16,
    RecalculateStart = 17,
    RecalculateStop = 18,
    Quit = 19,
    Error = 20,
    ErrorFatal = 21,
    ErrorWithQuit = 22,
};

// The number of defined states; values from 0 to kSystemStateCount - 1 are states.
constexpr int32_t kSystemStateCount = 23;

// The state's name as logged and sent to the GUI ("HWStop" keeps its capital W); "Unknown" for any value
// that is not a state.
std::string SystemStateToText(int32_t state);
std::string SystemStateToText(SystemState state);

// Measure, Pause and Resume: a measurement runs, and the devices deliver whether it is paused or not.
bool IsMeasurementRunning(SystemState state);

// Error, ErrorFatal and ErrorWithQuit.
bool IsErrorState(SystemState state);

// RecalculateStart, Recalculate and RecalculateStop: a stored measurement is evaluated again.
bool IsReEvaluationState(SystemState state);

// A change from one of these states to another (a pause, a resume) while the last threads still take it: a
// thread that has taken it already goes on with its measuring work meanwhile, since the cameras and the card
// go on delivering and a change can wait up to a second for a receiver's reading.
bool IsChangeWithinRunningMeasurement(SystemState current, SystemState requested);
