// The device-thread base on a real data model with a stand-in for the data thread: how the state follower
// acknowledges states, waits for the data thread, repeats handlers, reports each class of failure, logs a
// transition once, publishes its board, refuses to run unregistered, and starts and stops the raw dump.
#include "DeviceThreadRig.h"

#include "core/LogCapture.h"
#include "core/ZavException.h"
#include "storage/SaverDump.h"

#include <gtest/gtest.h>

#include <Poco/RegularExpression.h>

#include <functional>
#include <stdexcept>

using namespace threadtest;

namespace {

// A device thread whose handlers a test scripts; it counts and times their calls.
class CProbeThread : public CDeviceThread {
public:
    // The call is recorded before the outcome is decided, so failed calls count as well. A
    // successful call passes through to the base handler and returns its answer.
    bool StartMeasure() override
    {
        startCallTimesMs.push_back(Clock().NowMs());
        // The size already includes this call: with startFailures = 5, sizes 1 to 5 answer false
        // and the sixth call reaches the base.
        if (static_cast<int>(startCallTimesMs.size()) <= startFailures)
            return false;
        return CDeviceThread::StartMeasure();
    }
    // Counts the call and leaves the answer to the base, so the probe idles exactly as a plain
    // device thread would.
    bool OnIdle() override
    {
        ++idleCalls;
        return CDeviceThread::OnIdle();
    }
    // Answers false without calling the base. The quit test needs this to tell a handler that is
    // run once from one that is repeated until it answers true.
    bool HwDispose() override
    {
        ++disposeCalls;
        return false;
    }
    // Replaces the base's fetching: it counts the call and then runs the scripted failure, whose
    // exception leaves through this method into the thread's own error handling.
    bool ProcessData() override
    {
        ++processDataCalls;
        // An empty std::function converts to false; calling it would itself throw
        // std::bad_function_call and falsify the test.
        if (failure)
            failure();
        return true;
    }
    using CDeviceThread::DumpSaver;
    using CDeviceThread::SetDumpEnabled;

    // A plain int that the probe's thread reads, so a test sets it before it creates the runner.
    int startFailures = 0;
    std::vector<int64_t> startCallTimesMs;  // the probe's own thread only; read after it is joined
    // The counters are atomic because the test's thread polls them while the probe's thread
    // increments them.
    std::atomic<int> idleCalls{0};
    std::atomic<int> disposeCalls{0};
    std::atomic<int> processDataCalls{0};
    // Thrown from within ProcessData; left empty, the step succeeds. Like startFailures, it is set
    // before the runner exists.
    std::function<void()> failure;
};

class DeviceThreadTest : public ::testing::Test {
protected:
    DeviceThreadTest() : log("DeviceThreadTest"), data(model)
    {
        probe.SetLogger(log.Logger());
        probe.UseClock(clock);
        probe.Init(&model, &model.Card(), 0);
        probe.SetBoardInfo("SN-1", "HW-2", "FW-3");
    }

    // The lines the probe logged that match the whole pattern.
    int CountLines(const std::string& pattern) const
    {
        // Poco's match() with a subject alone accepts a line only if the match covers all of it,
        // so a pattern for the start of a line must end in ".*".
        const Poco::RegularExpression expression(pattern);
        int count = 0;
        for (const std::string& line : log.Lines())
            count += expression.match(line) ? 1 : 0;
        return count;
    }

    // The order of the members matters: data is built from model, and probe comes last so that it
    // is destroyed before the log, model and clock it was given.
    CLogCapture log;
    CThreadTestModel model;
    CDeviceThreadClock clock;
    CDataStandIn data;
    CProbeThread probe;
};

// One kind of exception and what must come of it: raise is thrown in a processing step, logText is
// searched for within a log line, and the other texts are compared in full.
struct FailureCase {
    const char* legend;
    std::function<void()> raise;
    SystemState state;
    const char* notification;
    const char* logText;
    const char* technicalDetail;
};

// Runtime exceptions ask for Error, the rest for ErrorFatal. The technical detail carries the
// exception's message after the device's name; a thrown int has no message, so its detail stays
// empty. In the wrapped case the inner "port in use" is expected, not the outer text. The trailing
// blanks in two log texts are part of what is searched for.
const FailureCase kFailureCases[] = {
    {"a Poco runtime exception", [] { throw ZavRuntimeException("probe"); }, SystemState::Error,
     "Fatal error during Device processing!", "DeviceThread::Process - Runtime Error", "Device (BRX01) - probe"},
    {"a data error, which is a runtime exception", [] { throw ZavException("probe"); }, SystemState::Error,
     "Fatal error during Device processing!", "DeviceThread::Process - Runtime Error", "Device (BRX01) - probe"},
    {"a Poco logic exception", [] { throw ZavLogicException("probe"); }, SystemState::ErrorFatal,
     "Error during device process data!", "DeviceThread::Process - Logic Error", "Device (BRX01) - probe"},
    {"a wrapped exception, whose operator's message is the one with code 1",
     [] { throw ZavLogicException("Thread::Step->Error", ZavRuntimeException("port in use", 1)); },
     SystemState::ErrorFatal, "Error during device process data!", "DeviceThread::Process - Logic Error",
     "Device (BRX01) - port in use"},
    {"another Poco exception", [] { throw Poco::Exception("probe"); }, SystemState::ErrorFatal,
     "Error during device process data!", "DeviceThread::Process - Error", "Device (BRX01) - probe"},
    {"a standard exception", [] { throw std::runtime_error("probe"); }, SystemState::ErrorFatal,
     "Error during device process data!", "DeviceThread::Process - System Error ", "Device (BRX01) - probe"},
    {"anything else", [] { throw 42; }, SystemState::ErrorFatal, "Error during device process data!",
     "DeviceThread::Process - Fatal Error ", ""},
};

}  // namespace

TEST_F(DeviceThreadTest, EachFailureOfAStepRequestsItsStateAndQueuesItsNotification)
{
    for (const FailureCase& failure : kFailureCases) {
        SCOPED_TRACE(failure.legend);
        CLogCapture caseLog("DeviceThreadTest.Case");
        CThreadTestModel caseModel;
        CDataStandIn caseData(caseModel);
        // The stand-in keeps the error state requested, so that the test sees which one was asked for.
        caseData.HoldBack(SystemState::Error);
        caseData.HoldBack(SystemState::ErrorFatal);
        CProbeThread caseProbe;
        caseProbe.SetLogger(caseLog.Logger());
        caseProbe.UseClock(clock);
        caseProbe.Init(&caseModel, &caseModel.Card(), 0);
        caseProbe.failure = failure.raise;
        CThreadRunner runner(caseProbe);

        ASSERT_TRUE(caseModel.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(caseModel.Reach(SystemState::HwStart, SystemState::Idle));
        // The state is requested without waiting for Measure; the notification is what shows that
        // the step has failed.
        ASSERT_TRUE(caseModel.ChangeState(SystemState::Start));
        ASSERT_TRUE(WaitUntil([&] { return caseModel.GetNotificationCount() > 0; }));
        // The thread is stopped before the results are read, so nothing changes between the
        // checks.
        runner.Stop();

        EXPECT_EQ(caseModel.GetRequestedState(), failure.state);
        const auto notification = caseModel.GetNotification(0);
        EXPECT_EQ(notification->GetText(), failure.notification);
        EXPECT_EQ(notification->GetType(), kNotificationError);
        EXPECT_EQ(notification->GetDetail(), "");
        EXPECT_EQ(notification->GetTechnicalDetail(), failure.technicalDetail);
        bool logged = false;
        for (const std::string& line : caseLog.Lines())
            logged = logged || line.find(std::string("Device (BRX01) - ") + failure.logText) != std::string::npos;
        EXPECT_TRUE(logged);
    }
}

TEST_F(DeviceThreadTest, AFailingTransitionHandlerRunsAgainWithoutPauseUntilItSucceeds)
{
    probe.startFailures = 5;
    CThreadRunner runner(probe);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
    ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
    runner.Stop();

    ASSERT_EQ(probe.startCallTimesMs.size(), 6u) << "called until the first true, then acknowledged";
    // The times come from the thread's Clock(), so a pause counted on that clock between two calls
    // would give them different values.
    for (int64_t timeMs : probe.startCallTimesMs)
        EXPECT_EQ(timeMs, probe.startCallTimesMs.front()) << "no pause between the calls";
}

// A pause or resume waits for the slowest observer (a receiver's read takes up to a second): a device that
// has taken it goes on delivering meanwhile, as it does while paused, so that its data do not pile up in the
// device and arrive late. A stop waited for does not fetch.
TEST_F(DeviceThreadTest, ADeviceGoesOnFetchingWhileAPauseOrResumeWaitsForAnotherObserver)
{
    CThreadRunner runner(probe);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
    ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
    // The order counts: the resume starts from the pause that the first round reached.
    for (SystemState change : {SystemState::Pause, SystemState::Resume}) {
        SCOPED_TRACE(SystemStateToText(change));
        data.HoldBack(change);
        ASSERT_TRUE(model.ChangeState(change));
        ASSERT_TRUE(WaitUntil([&] { return model.GetObserverState("BRX01") == change; }));
        // Read after the device has acknowledged the change, so the further calls counted below
        // belong to the time of waiting.
        const int before = probe.processDataCalls;
        EXPECT_TRUE(WaitUntil([&] { return probe.processDataCalls > before + 10; }))
            << "the device stopped fetching while the change waited for the data thread";
        EXPECT_NE(model.GetState(), change) << "the change must still wait";
        data.Release(change);
        // A pause rests in Pause itself, while a resume passes on to Measure.
        const SystemState reached = change == SystemState::Pause ? change : SystemState::Measure;
        ASSERT_TRUE(WaitUntil([&] { return model.GetState() == reached; }));
    }
    data.HoldBack(SystemState::Stop);
    ASSERT_TRUE(model.ChangeState(SystemState::Stop));
    ASSERT_TRUE(WaitUntil([&] { return model.GetObserverState("BRX01") == SystemState::Stop; }));
    const int atStop = probe.processDataCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // One more call is allowed, because a step already under way when the count was read may still
    // finish.
    EXPECT_LE(probe.processDataCalls, atStop + 1) << "a stop waited for is no measuring work";
    data.Release(SystemState::Stop);
    runner.Stop();
}

TEST_F(DeviceThreadTest, IdleWaitsForTheDataThreadAndThenPublishesTheBoard)
{
    data.HoldBack(SystemState::Idle);
    CThreadRunner runner(probe);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    ASSERT_TRUE(model.ChangeState(SystemState::HwStart));
    // More than 50 calls show that OnIdle is repeated while the data thread is held back; the
    // checks below then find neither an acknowledgement nor a published board.
    ASSERT_TRUE(WaitUntil([&] { return probe.idleCalls.load() > 50; }));
    EXPECT_NE(model.GetObserverState("BRX01"), SystemState::Idle);
    EXPECT_EQ(model.Configuration.Boards.count, 0);

    data.Release(SystemState::Idle);
    ASSERT_TRUE(WaitUntil([&] { return model.GetState() == SystemState::Idle; }));
    runner.Stop();
    ASSERT_EQ(model.Configuration.Boards.count, 1);
    const CMeasHWBoard& board = *model.Configuration.Boards.items[0];
    EXPECT_EQ(board.name, "BRX01");
    EXPECT_EQ(board.serialNumber, "SN-1");
    EXPECT_EQ(board.version, "HW-2");
    EXPECT_EQ(board.versionDetail, "FW-3");
}

TEST_F(DeviceThreadTest, TheBoardIsUpdatedInPlaceAndAFullListRaises)
{
    // RegisterBoard is called directly, without a runner. The second call finds the board's
    // existing entry and changes its serial number from SN-1 to SN-9 instead of adding another.
    probe.RegisterBoard();
    probe.SetBoardInfo("SN-9", "HW-9", "FW-9");
    probe.RegisterBoard();
    ASSERT_EQ(model.Configuration.Boards.count, 1);
    EXPECT_EQ(model.Configuration.Boards.items[0]->serialNumber, "SN-9");

    CThreadTestModel full;
    for (int i = 0; i < full.Configuration.Boards.capacity; ++i) {
        full.Configuration.Boards.Add(new CMeasHWBoard());
        // None of these names is BRX01, so the probe finds no entry to update and needs a new
        // place. The index i fits because the list starts empty and grows by one in each round.
        full.Configuration.Boards.items[i]->name = "OTHER" + std::to_string(i);
    }
    CProbeThread other;
    other.Init(&full, &full.Card(), 0);
    try {
        other.RegisterBoard();
        FAIL() << "a full board list took another board";
    } catch (const ZavCollectionException& e) {
        EXPECT_EQ(e.message(), "ObjectCollection - collection overflow (size:10)");
    }
    // The refused board left the list at its capacity of 10.
    EXPECT_EQ(full.Configuration.Boards.count, 10);
}

TEST_F(DeviceThreadTest, EvaluationStatesAndQuitAreAcknowledgedWhateverTheHandlersAnswer)
{
    model.SetRunMode(EVAL);
    CThreadRunner runner(probe);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    ASSERT_TRUE(model.Reach(SystemState::Prepare, SystemState::Preview));
    ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
    runner.Stop();
    // A false answer from StartMeasure makes the thread call it again; during Quit the same answer
    // must not hold up the acknowledgement.
    EXPECT_EQ(probe.disposeCalls.load(), 1) << "HwDispose answered false and still ran only once";
}

TEST_F(DeviceThreadTest, ATransitionIsTimedInOneLogLine)
{
    CThreadRunner runner(probe);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
    ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
    ASSERT_TRUE(model.Reach(SystemState::Stop, SystemState::Idle));
    // The line is written on the step after the acknowledgement; a few more steps make sure it came.
    const int64_t steps = clock.NowMs();
    ASSERT_TRUE(WaitUntil([&] { return clock.NowMs() > steps + 100; }));
    runner.Stop();

    // A time of day with microseconds, such as 08:15:30.000120; the line carries two of them after
    // the duration.
    const std::string time = "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}";
    EXPECT_EQ(CountLines("^BRX01 - \\(Idle -> Start\\) - [0-9]+ ms \\(" + time + ", " + time + "\\)$"), 1);
    EXPECT_EQ(CountLines("^BRX01 - \\(Init -> HwStandBy\\) - .*"), 1);
    EXPECT_EQ(CountLines("^BRX01 - \\(Stop -> Idle\\) - .*"), 1);
    // The sample count is 0 because the probe's ProcessData delivers no data.
    EXPECT_EQ(CountLines("^BRX01 - Samples : 0, Time : [0-9]+ ms, Samples/s : 0 /s, Process : 0, Loop/s : 0$"), 1);
}

TEST_F(DeviceThreadTest, AThreadThatCannotRegisterFailsLoudlyInsteadOfWaitingForever)
{
    CThreadTestModel crowded;
    // Takes every observer place; an index of 0 or more means registered, in contrast to the -1
    // expected of the late thread below.
    for (int i = 0; i < CDataModel::kObserverCapacity; ++i)
        ASSERT_GE(crowded.RegisterStateObserver("T" + std::to_string(i)), 0);
    CProbeThread late;
    EXPECT_THROW(late.Init(&crowded, &crowded.Card(), 0), ZavThreadException);
    EXPECT_EQ(late.GetObserverIndex(), -1);

    // Started anyway, it stops at once and takes the system to ErrorFatal with a notification.
    late.run();
    // run() was called on the test's own thread and has returned by now, so the results can be
    // read without a wait.
    EXPECT_EQ(crowded.GetRequestedState(), SystemState::ErrorFatal);
    ASSERT_EQ(crowded.GetNotificationCount(), 1);
    EXPECT_EQ(crowded.GetNotification(0)->GetText(), "Error during device process data!");
    EXPECT_NE(crowded.GetNotification(0)->GetTechnicalDetail().find("is not an observer of the system state"),
              std::string::npos)
        << crowded.GetNotification(0)->GetTechnicalDetail();
}

TEST_F(DeviceThreadTest, TheRawDumpStartsOnlyWhenEnabledAndAStartCloses)
{
    probe.SetDumpEnabled(true);
    ASSERT_TRUE(probe.DumpSaverStart());
    // An ASSERT, because the next line dereferences the saver.
    ASSERT_NE(probe.DumpSaver(), nullptr);
    const std::string path = probe.DumpSaver()->GetFileName();
    EXPECT_EQ(path, model.Folder() + "/Channels_BRX01_dump.dat");
    EXPECT_TRUE(Poco::File(path).exists());

    // Clearing the flag is followed by another start, which drops the open saver and still answers
    // true: a disabled dump does not count as a failed start.
    probe.SetDumpEnabled(false);
    EXPECT_TRUE(probe.DumpSaverStart());
    EXPECT_EQ(probe.DumpSaver(), nullptr);
}
