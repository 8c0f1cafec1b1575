// Observers, log lines, time stamps and predicates of the system state machine.
#include "LogCapture.h"
#include "SystemStateTestSupport.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using S = SystemState;
using Lines = std::vector<std::string>;

// Drives one state machine through requests, acknowledgements and polls, and compares its states,
// log lines and time stamps with exact expected values. Change makes a request, registered
// observers acknowledge it through SetObserverState, and Changed then makes it current. The
// fixture's machine takes its time from a clock that moves one second per stamp, so an added or
// dropped stamp shifts the later ones in that test. Tests that need a steady state call DriveTo
// before Register, because an observer that does not acknowledge would leave DriveTo's changes
// pending.
class SystemStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.SetLogger(log.Logger());
        // Ten slots are more than a test here fills. Neither this call nor SetLogger may log or
        // take a stamp: the tests expect their first line and the stamp 10:00:01 to come from
        // their own calls.
        machine.Init(10);
    }

    // Every line since the last call.
    Lines TakeLines()
    {
        Lines lines = log.Lines();
        // Clearing after the copy lets a test drop the lines of its setup and then compare the
        // full list of what one step logged.
        log.Clear();
        return lines;
    }

    // Declared before the machine so that it is destroyed after it: the machine is given a pointer
    // to this logger.
    CLogCapture log{"SystemStateTest"};
    CSteppingSystemState machine;
};

TEST(SystemStateCodeTest, TextsOfEveryStateAndUnknownValues)
{
    // Indexed by the numeric value of the state, so the order must be that of the enum and there
    // must be kSystemStateCount entries. Init is 0 and ErrorWithQuit is 22.
    const char* const texts[] = {"Init",        "HwStandBy",    "HwStart",     "HWStop",           "Idle",
                                 "Measure",     "Start",        "Stop",        "Pause",            "Resume",
                                 "Rewrite",     "UserResponse", "Preview",     "Prepare",          "Finish",
                                 "ReProcess",   "Recalculate",  "RecalculateStart", "RecalculateStop", "Quit",
                                 "Error",       "ErrorFatal",   "ErrorWithQuit"};
    for (int32_t v = 0; v < kSystemStateCount; ++v)
        EXPECT_EQ(SystemStateToText(v), texts[v]);
    // The two values just outside the valid range 0 to 22.
    EXPECT_EQ(SystemStateToText(-1), "Unknown");
    EXPECT_EQ(SystemStateToText(23), "Unknown");
}

TEST_F(SystemStateTest, ResetStateOfANewMachine)
{
    // A plain machine without logger or Init, since the fixture's own has already been through
    // SetUp.
    CSystemState fresh;
    EXPECT_EQ(fresh.Changed(), S::Init);
    EXPECT_EQ(fresh.GetRunMode(), MEAS);
    EXPECT_EQ(fresh.GetStopTime(), Poco::LocalDateTime(1970, 1, 1));
    EXPECT_EQ(fresh.GetCoreBootingTime(), Poco::LocalDateTime(1970, 1, 1));
    EXPECT_EQ(fresh.Register("Data"), -1);  // no slots before Init
}

TEST_F(SystemStateTest, RequestedStateBecomesCurrentOnceEveryObserverAcknowledged)
{
    EXPECT_EQ(machine.Register("Data"), 0);
    EXPECT_EQ(machine.Register("BRX01"), 1);
    EXPECT_EQ(TakeLines(), (Lines{"SystemState::Register (0:Data)", "SystemState::Register (1:BRX01)"}));
    EXPECT_EQ(machine.GetObserverState("Data"), S::Init);

    // From here the request is pending: Changed keeps answering Init until both slots have
    // reported HwStandBy, and one of two is not enough.
    ASSERT_TRUE(machine.Change(S::HwStandBy));
    EXPECT_EQ(machine.Changed(), S::Init);
    EXPECT_TRUE(machine.SetObserverState(0, S::HwStandBy));
    EXPECT_EQ(machine.Changed(), S::Init);
    EXPECT_EQ(machine.GetObserverState("Data"), S::HwStandBy);
    EXPECT_EQ(machine.GetObserverState("BRX01"), S::Init);
    EXPECT_TRUE(machine.SetObserverState(1, S::HwStandBy));
    EXPECT_EQ(machine.Changed(), S::HwStandBy);
    // A further poll in the steady state logs nothing, which is why the list below holds a single
    // Changed line.
    EXPECT_EQ(machine.Changed(), S::HwStandBy);

    // The HwStandBy stamp comes after both acknowledgements: it is taken when the state becomes
    // current, not when it is requested.
    EXPECT_EQ(TakeLines(), (Lines{
                               "SystemState::Change (Init -> HwStandBy)",
                               "SystemState::Change 0:Data:(HwStandBy) ",
                               "SystemState::Change 1:BRX01:(HwStandBy) ",
                               "HwStandBy Timestamp :26-12-12 10:00:01",
                               "SystemState::Changed (HwStandBy)",
                           }));
    for (int priority : log.Priorities())
        EXPECT_EQ(priority, Poco::Message::PRIO_NOTICE);
}

TEST_F(SystemStateTest, ObserverReportingAnotherStateIsJudgedLikeARequest)
{
    ASSERT_EQ(machine.Register("Data"), 0);
    ASSERT_TRUE(machine.Change(S::HwStandBy));
    ASSERT_TRUE(machine.SetObserverState(0, S::HwStandBy));
    ASSERT_EQ(machine.Changed(), S::HwStandBy);
    // Drops the setup's lines, but its HwStandBy stamp has used second 1, so the Error stamp below
    // is second 2.
    TakeLines();

    // A state the table refuses: logged as incorrect, the observer keeps its state.
    EXPECT_FALSE(machine.SetObserverState(0, S::Measure));
    EXPECT_EQ(machine.GetObserverState("Data"), S::HwStandBy);
    EXPECT_EQ(machine.GetRequestedState(), S::HwStandBy);

    // The data thread reports a runtime error: it becomes the requested state, with the Stop stamp.
    EXPECT_TRUE(machine.SetObserverState(0, S::Error));
    EXPECT_EQ(machine.GetObserverState("Data"), S::Error);
    // The only observer is already in Error through its own report, so a single poll completes the
    // change.
    EXPECT_EQ(machine.Changed(), S::Error);
    EXPECT_EQ(TakeLines(), (Lines{
                               "SystemState::Change 0:Data:(Measure)  - incorrect",
                               "SystemState::Change 0:Data:(Error) ",
                               "Error Timestamp :26-12-12 10:00:02",
                               "SystemState::Change (HwStandBy -> Error)",
                               "SystemState::Changed (Error)",
                           }));
    EXPECT_EQ(machine.GetStopTime(), Poco::LocalDateTime(2026, 12, 12, 10, 0, 2));
}

TEST_F(SystemStateTest, RefusedRequestsSayWhy)
{
    // This observer never acknowledges, so the accepted HwStandBy below stays pending and blocks
    // the request for Quit.
    ASSERT_EQ(machine.Register("Data"), 0);
    TakeLines();
    EXPECT_FALSE(machine.Change(S::Measure));
    ASSERT_TRUE(machine.Change(S::HwStandBy));
    EXPECT_FALSE(machine.Change(S::Quit));
    // The two refusals differ: Measure fails against the table with nothing pending, while Quit is
    // turned down because of the unfinished change and names both of its ends.
    EXPECT_EQ(TakeLines(), (Lines{
                               "SystemState::Change (Init -> Measure)  - incorrect",
                               "SystemState::Change (Init -> HwStandBy)",
                               "SystemState::Change to (Quit) is not possible, because (Init -> HwStandBy) in progress",
                           }));
}

TEST_F(SystemStateTest, ValueThatIsNoStateIsRefusedEvenFromQuit)
{
    // Quit may request any state, so the table cannot refuse the values below; only a check of the
    // value itself can.
    DriveTo(machine, S::Quit, MEAS);
    TakeLines();
    EXPECT_FALSE(machine.Change(static_cast<S>(99)));
    EXPECT_FALSE(machine.Change(static_cast<S>(-1)));
    EXPECT_EQ(TakeLines(), (Lines{"SystemState::Change (Quit -> Unknown)  - incorrect",
                                  "SystemState::Change (Quit -> Unknown)  - incorrect"}));
}

TEST_F(SystemStateTest, RequestingTheRequestedStateAgainIsSilent)
{
    ASSERT_EQ(machine.Register("Data"), 0);
    ASSERT_TRUE(machine.Change(S::HwStandBy));
    TakeLines();
    EXPECT_TRUE(machine.Change(S::HwStandBy));  // still pending
    EXPECT_TRUE(TakeLines().empty());
}

// A thread waiting for the state is woken by every step that moves it, and by nothing that leaves it.
TEST_F(SystemStateTest, ChangeSignalCountsEveryStepOfAChangeAndNothingElse)
{
    ASSERT_EQ(machine.Register("Data"), 0);
    const CChangeSignal& signal = machine.GetChangeSignal();
    uint64_t seen = signal.GetCount();
    // Each call compares with the count seen by the previous one and then takes the new count as
    // its base, so it covers just the steps made in between.
    const auto moved = [&] {
        const uint64_t now = signal.GetCount();
        const bool result = now != seen;
        seen = now;
        return result;
    };
    EXPECT_FALSE(machine.Change(S::Measure));
    EXPECT_FALSE(moved()) << "a refused request";
    EXPECT_TRUE(machine.Change(S::HwStandBy));
    EXPECT_TRUE(moved()) << "an accepted request";
    EXPECT_TRUE(machine.Change(S::HwStandBy));
    EXPECT_EQ(S::Init, machine.Changed());
    EXPECT_FALSE(moved()) << "the same request again, and a poll before the acknowledgement";
    // The acknowledgement counts as a step although the current state is still Init until the next
    // poll.
    EXPECT_TRUE(machine.SetObserverState(0, S::HwStandBy));
    EXPECT_TRUE(moved()) << "the acknowledgement";
    EXPECT_EQ(S::HwStandBy, machine.Changed());
    EXPECT_TRUE(moved()) << "the completed change";
    EXPECT_TRUE(machine.SetObserverState(0, S::HwStandBy));
    EXPECT_EQ(S::HwStandBy, machine.Changed());
    EXPECT_FALSE(moved()) << "an acknowledgement repeated";
    // The count moves while the state does not, so a woken waiter has to read the state again
    // rather than assume a change.
    machine.WakeWaiters();
    EXPECT_TRUE(moved()) << "a wake-up without a change";
}

TEST_F(SystemStateTest, StopIsAcceptedWhileStartIsPending)
{
    DriveTo(machine, S::Idle, MEAS);
    ASSERT_EQ(machine.Register("Data"), 0);
    ASSERT_TRUE(machine.Change(S::Start));
    EXPECT_FALSE(machine.Change(S::Pause));
    // The table has no Stop from Idle; it is accepted only because Start is the pending request,
    // whereas Pause is refused.
    EXPECT_TRUE(machine.Change(S::Stop));
    EXPECT_EQ(machine.GetRequestedState(), S::Stop);
    // The predicate reads the requested state: the current one is still Idle, as the observer has
    // acknowledged nothing.
    EXPECT_TRUE(machine.IsMeasuring());
}

TEST_F(SystemStateTest, WhatARequestCarriesIsAppliedOnlyWithTheTransitionItMakes)
{
    DriveTo(machine, S::Idle, MEAS);
    ASSERT_EQ(machine.Register("Data"), 0);
    int applied = 0;
    const auto apply = [&] { ++applied; };

    EXPECT_FALSE(machine.ChangeCarrying(S::Measure, apply));  // the table refuses it
    EXPECT_EQ(0, applied);
    // The action runs when the request is accepted, not when the change completes: the observer
    // has not acknowledged, yet the counter is already 1.
    EXPECT_TRUE(machine.ChangeCarrying(S::Start, apply));
    EXPECT_EQ(1, applied);
    EXPECT_EQ(machine.GetRequestedState(), S::Start);
    // The same state once more would change what the first request's run uses: refused, nothing applied.
    TakeLines();
    // Unlike Change, which answers true to a repeated request, this one must refuse, or the caller
    // would believe its action had been applied.
    EXPECT_FALSE(machine.ChangeCarrying(S::Start, apply));
    EXPECT_EQ(1, applied);
    EXPECT_EQ(TakeLines(), (Lines{"SystemState::Change (Idle -> Start) already requested - incorrect"}));
}

TEST_F(SystemStateTest, ARequestWhoseChangeFailsIsNotMade)
{
    DriveTo(machine, S::Idle, MEAS);
    // The exception reaches the caller, and the request must not remain behind it.
    EXPECT_THROW(machine.ChangeCarrying(S::Start, [] { throw Poco::InvalidArgumentException("no folder"); }),
                 Poco::InvalidArgumentException);
    EXPECT_EQ(machine.GetRequestedState(), S::Idle);
    // There is no observer to wait for, so a Start left behind would have become current at this
    // poll.
    EXPECT_EQ(machine.Changed(), S::Idle);
}

TEST_F(SystemStateTest, ObserverLookupsOutsideTheRegisteredOnesGiveError)
{
    // A second Init replaces the ten slots of SetUp by two, so the third Register finds none free
    // and gets -1.
    machine.Init(2);
    ASSERT_EQ(machine.Register("Data"), 0);
    ASSERT_EQ(machine.Register(""), 1);
    EXPECT_EQ(machine.Register("GPS01"), -1);
    EXPECT_EQ(machine.GetObserverState(""), S::Init);
    EXPECT_EQ(machine.GetObserverState("data"), S::Error);  // names are case-sensitive
    EXPECT_EQ(machine.GetObserverStateByIndex(-1), S::Error);
    EXPECT_EQ(machine.GetObserverStateByIndex(2), S::Error);
    // Init is the state the machine is in, so only the index can be the reason for refusal; 2 is
    // the first one past the end.
    EXPECT_FALSE(machine.SetObserverState(2, S::Init));
    EXPECT_FALSE(machine.SetObserverState(-1, S::Init));

    // The slot exists but nothing was registered in it, so a lookup by name must not match it.
    CSystemState unnamed;
    unnamed.SetLogger(log.Logger());
    unnamed.Init(1);
    EXPECT_EQ(unnamed.GetObserverState(""), S::Error);
}

TEST_F(SystemStateTest, RegisteredObserverStartsInTheCurrentState)
{
    DriveTo(machine, S::Idle, MEAS);
    ASSERT_EQ(machine.Register("VNX01"), 0);
    EXPECT_EQ(machine.GetObserverStateByIndex(0), S::Idle);
}

TEST_F(SystemStateTest, TimeStampsOfTheMeasurementCourse)
{
    // Without observers an accepted request becomes current at the next poll, and the poll after
    // that also carries out the automatic follow-up, such as HwStart to Idle. The numbers beside
    // the calls are the seconds of the stamps they take.
    ASSERT_TRUE(machine.Change(S::HwStandBy));
    machine.Changed();  // HwStandBy stamp 1
    ASSERT_TRUE(machine.Change(S::HwStart));  // HwStarting 2
    machine.Changed();
    machine.Changed();  // Idle: HwUp 3
    ASSERT_TRUE(machine.Change(S::Start));  // Start 4
    machine.Changed();
    machine.Changed();
    ASSERT_TRUE(machine.Change(S::Stop));  // Stop 5
    machine.Changed();
    machine.Changed();  // Idle again: HwUp 6
    ASSERT_TRUE(machine.Change(S::HWStop));  // HwStopping 7
    // Polled only once: another poll would follow HWStop into HwStandBy and overwrite stamp 1
    // checked below.
    machine.Changed();
    auto at = [](int second) { return Poco::LocalDateTime(2026, 12, 12, 10, 0, second); };
    EXPECT_EQ(machine.GetHwStandByTime(), at(1));
    EXPECT_EQ(machine.GetHwStartingTime(), at(2));
    // The return to Idle after Stop has replaced the first HwUp stamp, 3, by 6.
    EXPECT_EQ(machine.GetHwUpTime(), at(6));
    EXPECT_EQ(machine.GetStartTime(), at(4));
    EXPECT_EQ(machine.GetStopTime(), at(5));
    EXPECT_EQ(machine.GetHwStoppingTime(), at(7));
    EXPECT_EQ(machine.GetCoreBootingTime(), Poco::LocalDateTime(1970, 1, 1));
    const Lines lines = TakeLines();
    const Lines stampLines = {"HwStandBy Timestamp :26-12-12 10:00:01", "HwStarting Timestamp :26-12-12 10:00:02",
                              "HwUp Timestamp :26-12-12 10:00:03",      "Start Timestamp :26-12-12 10:00:04",
                              "Stop Timestamp :26-12-12 10:00:05",      "HwUp Timestamp :26-12-12 10:00:06",
                              "HwStopping Timestamp :26-12-12 10:00:07"};
    // Each stamp line is searched for by itself because the Change and Changed lines stand between
    // them; their order is not checked here.
    for (const std::string& line : stampLines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(SystemStateTest, UserResponseStampIsNotLogged)
{
    DriveTo(machine, S::Idle, MEAS);
    TakeLines();
    ASSERT_TRUE(machine.Change(S::UserResponse));
    EXPECT_EQ(TakeLines(), (Lines{"SystemState::Change (Idle -> UserResponse)"}));
    // Any time after 2000 shows that the stamp was set; the exact second is not pinned.
    EXPECT_GT(machine.GetUserResponseTime(), Poco::LocalDateTime(2000, 1, 1));
}

TEST_F(SystemStateTest, ManualStartTimestampTakesTheTextAsItStands)
{
    // Two digits each for year, month, day, hour, minute and second: 26 12 12 10 30 45. The text
    // supplies the time, so the clock does not step and its first stamp is still to come.
    machine.SetManualStartTimestamp("261212103045");
    EXPECT_EQ(machine.GetStartTime(), Poco::LocalDateTime(2026, 12, 12, 10, 30, 45));
    EXPECT_THROW(machine.SetManualStartTimestamp("261312103045"), Poco::SyntaxException);  // month 13
    EXPECT_THROW(machine.SetManualStartTimestamp("not a date"), Poco::SyntaxException);
    EXPECT_THROW(machine.SetManualStartTimestamp("2612121030451"), Poco::SyntaxException);
    // The three rejected texts, the last with thirteen digits instead of twelve, leave the earlier
    // start time in place and add no line to the log.
    EXPECT_EQ(machine.GetStartTime(), Poco::LocalDateTime(2026, 12, 12, 10, 30, 45));
    machine.SetManualStartTimestamp("");
    // This time the clock supplied the start time, its first stamp, and the log shows it twice: as
    // the Start stamp and as the manual one.
    EXPECT_EQ(machine.GetStartTime(), Poco::LocalDateTime(2026, 12, 12, 10, 0, 1));
    EXPECT_EQ(TakeLines(), (Lines{"Manually Start Timestamp :26-12-12 10:30:45", "Start Timestamp :26-12-12 10:00:01",
                                  "Manually Start Timestamp :26-12-12 10:00:01"}));
}

TEST_F(SystemStateTest, CoreBootingStampIsSetOnlyByARequestOfInit)
{
    machine.SetCoreBootingTime();
    EXPECT_EQ(TakeLines(), (Lines{"CoreBooting Timestamp :26-12-12 10:00:01"}));
    DriveTo(machine, S::Quit, MEAS);
    // The stamp is taken as the request is accepted; no poll is needed before reading it.
    ASSERT_TRUE(machine.Change(S::Init));  // stamp 2 went to HwStandBy on the way
    EXPECT_EQ(machine.GetCoreBootingTime(), Poco::LocalDateTime(2026, 12, 12, 10, 0, 3));
}

struct PredicateRow {
    const char* legend;
    RunMode mode;
    S state;
    // The rows fill these flags by position, so a new or moved flag means changing every row.
    bool measuring, recalculating, previewing, calibrating, idle;
};

TEST_F(SystemStateTest, PredicatesReadTheRequestedStateAndTheRunMode)
{
    // The run mode decides between measuring and calibrating: Measure gives the first in MEAS and
    // the second in CALIB, and HwStart counts as calibrating in CALIB but sets no flag in MEAS.
    const PredicateRow rows[] = {
        {"measuring", MEAS, S::Measure, true, false, false, false, false},
        {"stop counts as measuring", MEAS, S::Stop, true, false, false, false, false},
        {"measure in calibration", CALIB, S::Measure, false, false, false, true, false},
        {"hardware start in calibration", CALIB, S::HwStart, false, false, false, true, false},
        {"hardware start in measurement", MEAS, S::HwStart, false, false, false, false, false},
        {"recalculating", MEAS, S::Recalculate, false, true, false, false, false},
        {"previewing", EVAL, S::Preview, false, false, true, false, false},
        {"finishing a preview", EVAL, S::Finish, false, false, true, false, false},
        {"idle", MEAS, S::Idle, false, false, false, false, true},
    };
    for (const PredicateRow& row : rows) {
        // A new machine for each row, because the change left pending by one row would block the
        // request of the next.
        CSystemState probe;
        probe.SetLogger(QuietLogger());
        probe.Init(10);
        DriveTo(probe, S::Quit, MEAS);
        // The state stays requested but pending (the observer never acknowledges), so no follow-up
        // replaces it while the predicates read it.
        ASSERT_EQ(probe.Register("Silent"), 0);
        ASSERT_TRUE(probe.Change(row.state)) << row.legend;
        // Set only after the request, so that no rule of the row's mode can refuse it.
        probe.SetRunMode(row.mode);
        EXPECT_EQ(probe.IsMeasuring(), row.measuring) << row.legend;
        EXPECT_EQ(probe.IsRecalculating(), row.recalculating) << row.legend;
        EXPECT_EQ(probe.IsPreviewing(), row.previewing) << row.legend;
        EXPECT_EQ(probe.IsCalibrating(), row.calibrating) << row.legend;
        EXPECT_EQ(probe.IsIdle(), row.idle) << row.legend;
    }
    // The mode predicates depend on the run mode alone and work before Init.
    CSystemState modes;
    modes.SetRunMode(PROC);
    EXPECT_TRUE(modes.IsProcMode());
    EXPECT_FALSE(modes.IsMeasMode() || modes.IsEvalMode() || modes.IsCalibMode());
}

}  // namespace
