// The transition table checked pair by pair: every (current, requested) pair in every run mode, steady and
// with a change pending, against the table and its rules written out here as the state machine's
// documentation gives them; then the automatic follow-ups and the calibration core's own cycle.
#include "LogCapture.h"
#include "SystemStateTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using S = SystemState;

// Current state -> the states that may be requested while no change is pending.
const std::map<std::string, std::set<std::string>>& DocumentedTable()
{
    static const std::map<std::string, std::set<std::string>> table = {
        {"Init", {"HwStandBy"}},
        {"HwStandBy", {"HwStart", "Prepare", "RecalculateStart", "Quit"}},
        {"HwStart", {"Idle"}},
        {"HWStop", {"HwStandBy"}},
        {"Idle", {"HWStop", "Start", "UserResponse", "Prepare", "RecalculateStart", "Quit"}},
        {"Measure", {"Stop", "Pause"}},
        {"Start", {"Measure"}},
        {"Stop", {"Idle"}},
        {"Pause", {"Stop", "Resume"}},
        {"Resume", {"Measure"}},
        {"Rewrite", {}},
        {"UserResponse", {"Idle", "Quit"}},
        {"Preview", {"Finish", "ReProcess", "Quit"}},
        {"Prepare", {"Preview"}},
        {"Finish", {"HwStandBy", "Idle"}},
        {"ReProcess", {"Preview", "Finish", "Quit"}},
        {"Recalculate", {"RecalculateStop"}},
        {"RecalculateStart", {"Recalculate"}},
        {"RecalculateStop", {"HwStandBy", "Idle"}},
        {"Quit", {"*"}},
        {"Error", {"HwStandBy", "Idle"}},
        {"ErrorFatal", {"Quit"}},
        {"ErrorWithQuit", {"Quit"}},
    };
    return table;
}

bool TableAllows(S current, S requested)
{
    const std::set<std::string>& allowed = DocumentedTable().at(SystemStateToText(current));
    return allowed.count("*") != 0 || allowed.count(SystemStateToText(requested)) != 0;
}

bool IsError(S state)
{
    return state == S::Error || state == S::ErrorFatal || state == S::ErrorWithQuit;
}

bool EvalModeAllows(S state)
{
    static const std::set<S> allowed = {S::HwStandBy, S::Preview, S::Prepare, S::Finish, S::ReProcess, S::Quit};
    return allowed.count(state) != 0;
}

// The documented rules, in their order.
bool Expected(RunMode mode, S current, S requested, S asked)
{
    if (asked == requested)
        return true;
    if (IsError(asked))
        return static_cast<int>(asked) >= static_cast<int>(current);
    if (mode == EVAL && !EvalModeAllows(asked))
        return false;
    if (current != requested)
        return requested == S::Start && asked == S::Stop;
    return TableAllows(current, asked);
}

std::string Describe(RunMode mode, S current, S requested, S asked)
{
    return RunModeToText(mode) + ": " + SystemStateToText(current) + " -> " + SystemStateToText(requested) +
           ", asked " + SystemStateToText(asked);
}

TEST(SystemStateTable, DocumentedTableNamesEveryState)
{
    ASSERT_EQ(DocumentedTable().size(), static_cast<size_t>(kSystemStateCount));
    for (S state : AllStates())
        EXPECT_EQ(DocumentedTable().count(SystemStateToText(state)), 1u) << SystemStateToText(state);
}

TEST(SystemStateTable, EveryRequestFromEverySteadyStateInEveryRunMode)
{
    for (RunMode mode : AllRunModes()) {
        for (S current : AllStates()) {
            for (S asked : AllStates()) {
                CSystemState machine;
                machine.SetLogger(QuietLogger());
                machine.Init(10);
                DriveTo(machine, current, mode);
                // A new observer starts in the current state: a way to read it without a poll moving it on.
                ASSERT_EQ(machine.GetObserverStateByIndex(machine.Register("Probe")), current);
                const bool expected = Expected(mode, current, current, asked);
                const std::string legend = Describe(mode, current, current, asked);
                EXPECT_EQ(machine.IsChangeAllowed(asked), expected) << legend;
                // Change itself must agree with the table and move the requested state only when accepted.
                CSystemState second;
                second.SetLogger(QuietLogger());
                second.Init(10);
                DriveTo(second, current, mode);
                EXPECT_EQ(second.Change(asked), expected) << legend;
                // Without observers an accepted new request becomes current at the next poll.
                if (expected && asked != current) {
                    EXPECT_EQ(second.Changed(), asked) << legend;
                }
            }
        }
    }
}

TEST(SystemStateTable, EveryRequestWhileAChangeIsPendingInEveryRunMode)
{
    int pendingPairs = 0;
    for (S current : AllStates()) {
        for (S requested : AllStates()) {
            if (requested == current || !TableAllows(current, requested))
                continue;
            ++pendingPairs;
            for (RunMode mode : AllRunModes()) {
                for (S asked : AllStates()) {
                    CSystemState machine;
                    machine.SetLogger(QuietLogger());
                    machine.Init(10);
                    DriveTo(machine, current, MEAS);
                    // An observer that never acknowledges keeps the change pending.
                    ASSERT_EQ(machine.Register("Silent"), 0);
                    ASSERT_TRUE(machine.Change(requested)) << Describe(MEAS, current, requested, requested);
                    machine.SetRunMode(mode);
                    const std::string legend = Describe(mode, current, requested, asked);
                    const bool expected = Expected(mode, current, requested, asked);
                    EXPECT_EQ(machine.Change(asked), expected) << legend;
                    machine.SetRunMode(MEAS);
                    // Asking for the current state itself ends the pending change, and the poll below would
                    // then request the current state's follow-up.
                    if (asked != current) {
                        EXPECT_EQ(machine.GetRequestedState(), expected ? asked : requested) << legend;
                    }
                }
            }
        }
    }
    EXPECT_GT(pendingPairs, 40);
}

struct FollowUpRow {
    const char* legend;
    RunMode mode;
    S state;
    S expectedRequest;
};

TEST(SystemStateTable, AutomaticFollowUps)
{
    // DriveTo passes HwStandBy, so the return state is HwStandBy.
    const FollowUpRow rows[] = {
        {"hardware started", MEAS, S::HwStart, S::Idle},
        {"measurement stopped", MEAS, S::Stop, S::Idle},
        {"hardware stopped", MEAS, S::HWStop, S::HwStandBy},
        {"measurement started", MEAS, S::Start, S::Measure},
        {"measurement resumed", MEAS, S::Resume, S::Measure},
        {"preview prepared", EVAL, S::Prepare, S::Preview},
        {"recalculation started", MEAS, S::RecalculateStart, S::Recalculate},
        {"preview finished returns", EVAL, S::Finish, S::HwStandBy},
        {"recalculation stopped returns", MEAS, S::RecalculateStop, S::HwStandBy},
        {"error returns", MEAS, S::Error, S::HwStandBy},
        {"error with quit quits", MEAS, S::ErrorWithQuit, S::Quit},
        {"no follow-up of Measure", MEAS, S::Measure, S::Measure},
        {"no follow-up of Idle outside calibration", MEAS, S::Idle, S::Idle},
        {"no follow-up of Pause", MEAS, S::Pause, S::Pause},
        {"no follow-up of Preview", EVAL, S::Preview, S::Preview},
        {"evaluation refuses Idle after Stop", EVAL, S::Stop, S::Stop},
        {"processing core follows like measurement", PROC, S::HwStart, S::Idle},
        {"calibration core starts at Idle", CALIB, S::Idle, S::Start},
        {"calibration core follows HwStart", CALIB, S::HwStart, S::Idle},
    };
    for (const FollowUpRow& row : rows) {
        CSystemState machine;
        machine.SetLogger(QuietLogger());
        machine.Init(10);
        DriveTo(machine, row.state, row.mode);
        EXPECT_EQ(machine.GetRequestedState(), row.expectedRequest) << row.legend;
    }
}

TEST(SystemStateTable, ReturnStateIsTheLastAcceptedOfHwStandByIdleAndErrorFatal)
{
    CSystemState machine;
    machine.SetLogger(QuietLogger());
    machine.Init(10);
    for (S step : {S::HwStandBy, S::HwStart}) {
        ASSERT_TRUE(machine.Change(step));
        machine.Changed();
    }
    ASSERT_EQ(machine.Changed(), S::Idle);  // the follow-up of HwStart
    ASSERT_TRUE(machine.Change(S::RecalculateStart));
    machine.Changed();
    ASSERT_EQ(machine.Changed(), S::Recalculate);
    ASSERT_TRUE(machine.Change(S::RecalculateStop));
    machine.Changed();
    EXPECT_EQ(machine.Changed(), S::Idle);
    EXPECT_TRUE(machine.IsReturnState());

    ASSERT_TRUE(machine.Change(S::ErrorFatal));
    EXPECT_EQ(machine.Changed(), S::ErrorFatal);
    ASSERT_TRUE(machine.Change(S::Quit));
    machine.Changed();
    ASSERT_TRUE(machine.Change(S::Error));
    machine.Changed();
    // Error returns to ErrorFatal, the last return state accepted.
    EXPECT_EQ(machine.GetRequestedState(), S::ErrorFatal);
}

TEST(SystemStateTable, WithoutAcceptedReturnStateErrorStaysWhereItIs)
{
    CLogCapture log("SystemStateTableErrorAtInit");
    CSystemState machine;
    machine.SetLogger(log.Logger());
    machine.Init(10);
    ASSERT_TRUE(machine.Change(S::Error));
    EXPECT_EQ(machine.Changed(), S::Error);
    // The return state is still Init, which Error may not request: no request is made, so none is refused
    // and logged at every poll.
    EXPECT_EQ(machine.Changed(), S::Error);
    EXPECT_EQ(machine.GetRequestedState(), S::Error);
    for (const std::string& line : log.Lines())
        EXPECT_EQ(std::string::npos, line.find("incorrect")) << line;
}

TEST(SystemStateTable, CalibrationCoreMeasuresOnceEachTimeTheHardwareComesUp)
{
    CSteppingSystemState machine;
    machine.SetLogger(QuietLogger());
    machine.Init(10);
    machine.SetRunMode(CALIB);
    std::vector<S> seen;
    auto poll = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const S current = machine.Changed();
            if (seen.empty() || seen.back() != current)
                seen.push_back(current);
        }
    };
    ASSERT_TRUE(machine.Change(S::HwStandBy));
    poll(2);
    ASSERT_TRUE(machine.Change(S::HwStart));
    poll(6);
    EXPECT_EQ(machine.GetRequestedState(), S::Measure);
    ASSERT_TRUE(machine.Change(S::Stop));
    poll(6);
    EXPECT_EQ(machine.GetRequestedState(), S::HwStandBy);
    ASSERT_TRUE(machine.Change(S::HwStart));
    poll(6);
    const std::vector<S> expected = {S::HwStandBy, S::HwStart, S::Idle,    S::Start,  S::Measure, S::Stop,
                                     S::Idle,      S::HWStop,  S::HwStandBy, S::HwStart, S::Idle,  S::Start,
                                     S::Measure};
    EXPECT_EQ(seen, expected);
}

TEST(SystemStateTable, CalibrationCoreTakesTheHardwareDownAfterAnError)
{
    CSteppingSystemState machine;
    machine.SetLogger(QuietLogger());
    machine.Init(10);
    machine.SetRunMode(CALIB);
    ASSERT_TRUE(machine.Change(S::HwStandBy));
    machine.Changed();
    ASSERT_TRUE(machine.Change(S::HwStart));
    for (int i = 0; i < 4; ++i)
        machine.Changed();
    ASSERT_EQ(machine.Changed(), S::Measure);
    ASSERT_TRUE(machine.Change(S::Error));  // sets the Stop stamp
    ASSERT_EQ(machine.Changed(), S::Error);
    // Error returns to Idle (accepted with the hardware start), and Idle after an error leads to HWStop.
    ASSERT_EQ(machine.Changed(), S::Idle);
    EXPECT_EQ(machine.GetRequestedState(), S::HWStop);
}

}  // namespace
