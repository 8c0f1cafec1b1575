// The data thread's state following, pass by pass, driven from the test's own thread: the thread under test
// is the only observer, so each pass acknowledges the requested state and the next poll completes it.
#include "DataThreadFixture.h"

#include "processing/DataThread.h"
#include "processing/Domain.h"

#include "core/ZavException.h"
#include "model/UserResponse.h"

#include <gtest/gtest.h>

#include <stdexcept>

using chaintest::CaptureChannel;
using chaintest::CountingModel;

// Drives the data thread by calling Process() directly, so no second thread runs and each pass
// happens exactly where a test puts it. The member order matters: the clock is built before the
// thread whose constructor takes it, and the thread is destroyed before the log, the model and the
// clock it works with.
class DataThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Poco hands out the same logger for the same name, so a fresh capture channel per test
        // keeps the lines of earlier tests out of the Contains checks.
        thread.SetLogger(&chaintest::CapturingLogger("DataThreadTest", log));
        thread.Attach(&model);
    }

    // Requests the state and runs passes until the thread has taken part and the state is current.
    void Enter(SystemState state)
    {
        // A failed ASSERT in a helper leaves only the helper; the test that called it goes on, so
        // later failures may just follow from this one.
        ASSERT_TRUE(model.ChangeState(state)) << static_cast<int>(state);
        // The GetState() in the condition is part of the work: it is the poll that completes a
        // state the previous pass acknowledged. Four passes bound the loop, so a state that never
        // settles fails the check below instead of hanging.
        for (int pass = 0; pass < 4 && model.GetState() != state; ++pass)
            thread.Process();
        ASSERT_EQ(state, model.GetState());
    }
    // Runs passes until the state machine settles (follow-ups included).
    void Settle()
    {
        // The number of passes is fixed and no state is checked. While measuring, these passes run
        // processing steps too, so tests that count steps take their baseline after this call.
        for (int pass = 0; pass < 8; ++pass)
            thread.Process();
    }
    // HwStart is only a passage: its follow-up leads to Idle, which Settle waits out. On return
    // SetIdle has been called once, which later counts have to include.
    void GoToIdle()
    {
        Enter(SystemState::HwStandBy);
        Enter(SystemState::HwStart);
        Settle();
        ASSERT_EQ(SystemState::Idle, model.GetState());
    }
    // Gives an empty text when nothing was reported, which also keeps the index from becoming -1.
    std::string LastNotification()
    {
        const int count = model.GetNotificationCount();
        return count == 0 ? "" : model.GetNotification(count - 1)->GetText();
    }

    CManualClock clock;
    CountingModel model;
    Poco::AutoPtr<CaptureChannel> log;
    CDataThread thread{clock};
};

// SetUp has already attached the thread; as the first observer registered it gets index 0, and it
// stays in Init until a pass runs.
TEST_F(DataThreadTest, AttachRegistersTheObserverData)
{
    EXPECT_EQ(0, thread.GetObserverIndex());
    EXPECT_EQ(SystemState::Init, model.GetObserverState("Data"));
}

// SetIdle depends on where the thread comes from, not just on the state requested. From Init,
// HwStandBy leaves the count at 0; Idle after HwStart makes it 1; HwStandBy reached through HWStop
// makes it 2.
TEST_F(DataThreadTest, FirstHwStandBySkipsSetIdleButLaterOnesAndIdleCallIt)
{
    Enter(SystemState::HwStandBy);
    EXPECT_EQ(0, model.setIdleCalls) << "own state Init";
    Enter(SystemState::HwStart);
    Settle();
    EXPECT_EQ(SystemState::Idle, model.GetState());
    EXPECT_EQ(1, model.setIdleCalls) << "Idle after HwStart";
    Enter(SystemState::HWStop);
    Settle();
    EXPECT_EQ(SystemState::HwStandBy, model.GetState());
    EXPECT_EQ(2, model.setIdleCalls) << "HwStandBy after HWStop";
}

TEST_F(DataThreadTest, CalibrationCoreAcknowledgesIdleWithoutSetIdle)
{
    model.SetRunMode(CALIB);
    Enter(SystemState::HwStandBy);
    ASSERT_TRUE(model.ChangeState(SystemState::HwStart));
    // Waits for the thread's own acknowledgement instead of the system state, since that is what
    // calibration mode changes: Idle is taken without SetIdle.
    for (int pass = 0; pass < 8 && model.GetObserverState("Data") != SystemState::Idle; ++pass)
        thread.Process();
    ASSERT_EQ(SystemState::Idle, model.GetObserverState("Data"));
    EXPECT_EQ(0, model.setIdleCalls);
}

TEST_F(DataThreadTest, MeasurementRunsOneStepPerPassAndCountsRecords)
{
    GoToIdle();
    int produced = 0;
    // Returns false, true, false, true and so on. Settle below already uses up some of these
    // calls, but ten passes in a row hold five even numbers wherever they begin.
    model.processStep = [&] { return ++produced % 2 == 0; };
    Enter(SystemState::Start);
    Settle();
    ASSERT_EQ(SystemState::Measure, model.GetState());
    EXPECT_EQ(1, model.startCalls);
    // Settle has already run steps in Measure, so the checks compare differences and not totals.
    const int before = model.processCalls;
    const uint64_t loopsBefore = thread.GetLoopCount();
    const uint64_t recordsBefore = thread.GetRecordCount();
    const int64_t sleptBefore = clock.SleptMs();
    for (int pass = 0; pass < 10; ++pass)
        thread.Process();
    EXPECT_EQ(before + 10, model.processCalls);
    EXPECT_EQ(loopsBefore + 10, thread.GetLoopCount());
    EXPECT_EQ(recordsBefore + 5, thread.GetRecordCount()) << "every second step produced a record";
    // Ten passes give five steps without a record, and 5 waits of 2 ms make 10 ms on the manual
    // clock; steps that produced a record add no wait.
    EXPECT_EQ(5 * 2, static_cast<int>(clock.SleptMs() - sleptBefore)) << "2 ms after each step without a record";

    Enter(SystemState::Pause);
    EXPECT_EQ(1, model.pauseCalls);
    thread.Process();
    // Taking the Pause and the one pass after it add a single step together, from 10 to 11.
    EXPECT_EQ(before + 11, model.processCalls) << "paused steps still run";
    Enter(SystemState::Resume);
    Settle();
    EXPECT_EQ(1, model.resumeCalls);
    Enter(SystemState::Stop);
    Settle();
    EXPECT_EQ(SystemState::Idle, model.GetState());
    EXPECT_EQ(1, model.stopCalls);
    EXPECT_TRUE(log->Contains("DataThread::Stop -------"));
    EXPECT_TRUE(log->Contains("DataThread::Stoped -------"));
    EXPECT_TRUE(log->Contains("DataThread::Process : "));
}

// A pause or resume that another observer has not taken yet (a receiver's read holds it up to a second):
// the data thread, having taken it, goes on resampling the devices' records meanwhile; a stop does not.
TEST_F(DataThreadTest, StepsGoOnWhileAPauseOrResumeWaitsForAnotherObserver)
{
    GoToIdle();
    Enter(SystemState::Start);
    Settle();
    ASSERT_EQ(SystemState::Measure, model.GetState());
    // Registered only once Measure is reached, so the way there needs no answer from it. From here
    // on a change stays pending until this observer acknowledges it as well.
    const int camera = model.RegisterStateObserver("VNX01");
    for (SystemState change : {SystemState::Pause, SystemState::Resume, SystemState::Stop}) {
        SCOPED_TRACE(SystemStateToText(change));
        ASSERT_TRUE(model.ChangeState(change));
        // One pass is enough for the data thread to take the change; the baseline is read after it
        // so that only steps made during the wait are counted.
        thread.Process();
        ASSERT_EQ(change, model.GetObserverState("Data"));
        const int before = model.processCalls;
        for (int pass = 0; pass < 5; ++pass)
            thread.Process();
        EXPECT_EQ(before + (change == SystemState::Stop ? 0 : 5), model.processCalls);
        model.SetObserverState(camera, change);
        Settle();
        // Resume leads on to Measure, which the second observer must take too, or the Stop of the
        // next round would meet an unfinished change. Nothing follows Stop in the loop, so its
        // Idle needs no such help.
        if (change == SystemState::Resume) {
            model.SetObserverState(camera, SystemState::Measure);
            Settle();
        }
    }
}

TEST_F(DataThreadTest, FailingStartRequestsErrorWhichThenStopsTheMeasurement)
{
    GoToIdle();
    // CountingModel raises this before it starts the segments, and clears it first, so the failure
    // happens once and the passes in Settle meet a working model.
    model.failStart = [] { throw ZavLogicException("start refused"); };
    ASSERT_TRUE(model.ChangeState(SystemState::Start));
    // A single pass separates the two halves: the failure only requests Error here, and the stop
    // belongs to a later pass.
    thread.Process();
    EXPECT_EQ(SystemState::Error, model.GetRequestedState());
    EXPECT_EQ(0, model.stopCalls) << "the Error is served in a later pass";
    EXPECT_EQ("Error during start of measurement!", LastNotification());
    EXPECT_EQ(2, model.GetNotification(model.GetNotificationCount() - 1)->GetType());
    Settle();
    EXPECT_EQ(1, model.stopCalls) << "the Error of a measurement stops it";
    EXPECT_EQ(0, model.closeCalls);
    EXPECT_EQ(SystemState::Idle, model.GetState()) << "Error returns to Idle";
}

// Whether Error stops anything depends on a measurement being under way. The count stays 0 for an
// error from Idle, and stays 1 for an error after a run that has already been stopped.
TEST_F(DataThreadTest, AnErrorOutsideARunStopsNothing)
{
    GoToIdle();
    ASSERT_TRUE(model.ChangeState(SystemState::Error));
    Settle();
    EXPECT_EQ(0, model.stopCalls) << "no measurement ran: nothing to stop, store or pack";
    EXPECT_EQ(SystemState::Idle, model.GetState());

    // After a run that stopped, a later error does not stop (and pack) that measurement again.
    ASSERT_TRUE(model.ChangeState(SystemState::Start));
    Settle();
    ASSERT_TRUE(model.ChangeState(SystemState::Stop));
    Settle();
    ASSERT_EQ(1, model.stopCalls);
    ASSERT_TRUE(model.ChangeState(SystemState::Error));
    Settle();
    EXPECT_EQ(1, model.stopCalls);
}

// In evaluation mode Prepare opens the measurement and settles in Preview. An Error from there is
// answered with Close, in the first pass, and not with Stop, which belongs to a running
// measurement.
TEST_F(DataThreadTest, ErrorWhileAMeasurementIsOpenClosesIt)
{
    model.SetRunMode(EVAL);
    Enter(SystemState::HwStandBy);
    Enter(SystemState::Prepare);
    Settle();
    ASSERT_EQ(SystemState::Preview, model.GetState());
    EXPECT_EQ(1, model.openCalls);
    ASSERT_TRUE(model.ChangeState(SystemState::Error));
    thread.Process();
    EXPECT_EQ(1, model.closeCalls);
    EXPECT_EQ(0, model.stopCalls);
}

TEST_F(DataThreadTest, SteadyReProcessRunsOneStepPerPassAndReportsPreview)
{
    model.SetRunMode(EVAL);
    Enter(SystemState::HwStandBy);
    Enter(SystemState::Prepare);
    Settle();
    // The pass made inside Enter only acknowledges ReProcess; the step comes with the next pass,
    // after which the thread reports Preview by itself.
    Enter(SystemState::ReProcess);
    EXPECT_EQ(0, model.reProcessCalls) << "entering ReProcess runs no step";
    thread.Process();
    EXPECT_EQ(1, model.reProcessCalls);
    EXPECT_EQ(SystemState::Preview, model.GetObserverState("Data"));
}

TEST_F(DataThreadTest, StatesWithoutOperationAreAcknowledgedAtOnce)
{
    GoToIdle();
    Enter(SystemState::Quit);
    // The counters cannot go negative, so a sum of 0 proves each of them is 0. The one SetIdle
    // call below comes from GoToIdle.
    EXPECT_EQ(0, model.rewriteCalls + model.startCalls + model.stopCalls + model.closeCalls);
    EXPECT_EQ(1, model.setIdleCalls);
}

TEST_F(DataThreadTest, PendingUserRequestInIdleAsksForUserResponseOnce)
{
    GoToIdle();
    ASSERT_TRUE(model.SetUserResponse(new CUserResponse(&model, "AutoCalibration")));
    // The thread is already steady in Idle, so a request set now goes unnoticed. The start and
    // stop below bring it back to Idle through a change, and that makes it look.
    thread.Process();
    EXPECT_EQ(SystemState::Idle, model.GetRequestedState()) << "checked only after a change";
    Enter(SystemState::Start);
    Settle();
    Enter(SystemState::Stop);
    Settle();
    EXPECT_EQ(SystemState::UserResponse, model.GetRequestedState()) << "first steady pass in Idle after the change";
}

TEST_F(DataThreadTest, FailuresOfOtherOperationsRequestErrorOrErrorFatalByClass)
{
    // One row per kind of exception: what SetIdle throws, then the state requested, the
    // notification type and the log line expected from it.
    struct Row {
        const char* legend;
        std::function<void()> failure;
        SystemState requested;
        int type;
        const char* logLine;
    };
    // Poco::Exception is itself a std::exception, so the third and fourth rows also show that the
    // two are told apart. No log line here is contained in another, so the substring search cannot
    // match the wrong row.
    const Row rows[] = {
        {"runtime", [] { throw ZavRuntimeException("disk"); }, SystemState::Error, 2,
         "DataThread::Process - Runtime Error"},
        {"logic", [] { throw ZavCfgException("cfg"); }, SystemState::ErrorFatal, 4,
         "DataThread::Process - Logic Error"},
        {"other Poco", [] { throw Poco::Exception("odd"); }, SystemState::ErrorFatal, 4,
         "DataThread::Process - Error"},
        {"standard", [] { throw std::runtime_error("std"); }, SystemState::ErrorFatal, 4,
         "DataThread::Process - System Error "},
        {"anything", [] { throw 42; }, SystemState::ErrorFatal, 4, "DataThread::Process - Fatal Error "},
    };
    for (const Row& row : rows) {
        // Each row gets its own clock, model, thread and logger name, so the error state one
        // failure leaves behind cannot reach the next.
        CManualClock rowClock;
        CountingModel rowModel;
        Poco::AutoPtr<CaptureChannel> rowLog;
        CDataThread rowThread(rowClock);
        rowThread.SetLogger(&chaintest::CapturingLogger(std::string("DataThreadRow") + row.legend, rowLog));
        rowThread.Attach(&rowModel);
        ASSERT_TRUE(rowModel.ChangeState(SystemState::HwStandBy));
        rowThread.Process();
        // The result is not needed; the poll completes the HwStandBy just acknowledged, so that
        // HwStart can be requested.
        rowModel.GetState();
        ASSERT_TRUE(rowModel.ChangeState(SystemState::HwStart));
        for (int pass = 0; pass < 4; ++pass)
            rowThread.Process();
        ASSERT_EQ(SystemState::Idle, rowModel.GetState()) << row.legend;
        ASSERT_TRUE(rowModel.ChangeState(SystemState::HWStop));
        // Set only now, because Idle after HwStart calls SetIdle as well and would have used the
        // failure up too early.
        rowModel.failSetIdle = row.failure;
        // The failure is cleared just before it is raised, so an empty failSetIdle tells the loop
        // that SetIdle was called.
        for (int pass = 0; pass < 4 && rowModel.failSetIdle; ++pass)
            rowThread.Process();  // HWStop needs nothing; the HwStandBy that follows calls SetIdle, which fails
        EXPECT_EQ(row.requested, rowModel.GetRequestedState()) << row.legend;
        const int count = rowModel.GetNotificationCount();
        ASSERT_GT(count, 0) << row.legend;
        EXPECT_EQ(row.type, rowModel.GetNotification(count - 1)->GetType()) << row.legend;
        EXPECT_TRUE(rowLog->Contains(row.logLine)) << row.legend;
    }
}

TEST_F(DataThreadTest, FailingStepRequestsErrorBeforeItsNotification)
{
    GoToIdle();
    Enter(SystemState::Start);
    Settle();
    // Unlike the fail hooks, this step is not cleared after it throws, so the test makes a single
    // pass and checks at once.
    model.processStep = [] () -> bool { throw ZavDataProcessException("Domain 'TVK'- Process error"); };
    thread.Process();
    EXPECT_EQ(SystemState::Error, model.GetRequestedState());
    EXPECT_EQ("Error during data processing. The measurement being stopped.", LastNotification());
    EXPECT_TRUE(log->Contains("DataThread::ProcessData"));
}

TEST_F(DataThreadTest, StepsOfAHundredMillisecondsOrMoreAreLoggedWithTheDomainTimes)
{
    auto* domain = model.AddDomain(std::make_unique<CDomain>());
    chaintest::RecordRing ring(4);
    domain->Init("TVK", &model, &ring.buffer, nullptr, nullptr);
    GoToIdle();
    Enter(SystemState::Start);
    Settle();
    int64_t stepMs = 99;
    // Captures stepMs by reference, so changing the variable changes the next step's length. The
    // time passes on the manual clock alone, which makes the limit exact: 99 ms is silent, 100 ms
    // is logged.
    model.processStep = [&] {
        clock.AdvanceMs(stepMs);
        return true;
    };
    thread.Process();
    EXPECT_FALSE(log->Contains("DataThread::ProcessData - ")) << "99 ms";
    stepMs = 100;
    thread.Process();
    EXPECT_TRUE(log->Contains("DataThread::ProcessData - 0.00 : 100 ms"));
    // The replaced step never enters the domain, yet the domain still gets its line, with zero
    // times.
    EXPECT_TRUE(log->Contains("\t Domain 'TVK' - T: 0 ms, R: 0 ms, P: 0 ms, S: 0 ms"));
}

TEST_F(DataThreadTest, RunMakesOneMorePassAfterTheStopRequest)
{
    // Requested before run() is called, so run() returns to the test's own thread; the change
    // requested in between must still be taken by the final pass.
    thread.RequestStop();
    ASSERT_TRUE(model.ChangeState(SystemState::HwStandBy));
    thread.run();
    EXPECT_EQ(SystemState::HwStandBy, model.GetObserverState("Data")) << "the last pass acknowledged the request";
}
