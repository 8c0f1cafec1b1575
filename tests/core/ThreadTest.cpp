// The thread base: requests, the period timer, logging and the framed error reports.
#include "LogCapture.h"

#include "core/ErrorBox.h"
#include "core/Thread.h"
#include "core/ZavException.h"
#include "support/ManualClock.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The requests are raised as stop, start, pause but come back as 0, 1, 2, so GetRequest goes by
// rank and not by arrival. Each read hands out one request and clears it, which is why the fourth
// finds nothing and gives -1.
TEST(ThreadRequests, StartBeforePauseBeforeStopOnePerCall)
{
    CThread thread;
    EXPECT_EQ(thread.GetRequest(150), CThread::kNoRequest);
    thread.RequestStop();
    thread.RequestStart();
    thread.RequestPause();
    EXPECT_EQ(thread.GetRequest(150), 0);
    EXPECT_EQ(thread.GetRequest(150), 1);
    EXPECT_EQ(thread.GetRequest(150), 2);
    EXPECT_EQ(thread.GetRequest(150), -1);
}

TEST(ThreadRequests, KeptRequestIsNotClearedByReading)
{
    CThread thread;
    // Keeping is set per kind of request: it makes the stop survive its own read, so the second
    // read gives 2 again instead of -1.
    thread.SetKeepStop(true);
    thread.RequestStop();
    EXPECT_EQ(thread.GetRequest(0), 2);
    EXPECT_EQ(thread.GetRequest(0), 2);
    // A kept start request hides the others for as long as it stays.
    thread.SetKeepStart(true);
    thread.RequestStart();
    EXPECT_EQ(thread.GetRequest(0), 0);
    EXPECT_EQ(thread.GetRequest(0), 0);
    // Ending the keeping does not withdraw the pending start. It is delivered once more, that read
    // clears it, and only then does the stop, still kept from above, show through as 2.
    thread.SetKeepStart(false);
    EXPECT_EQ(thread.GetRequest(0), 0);
    EXPECT_EQ(thread.GetRequest(0), 2);
}

TEST(ThreadBase, OwnerAndObserverIndex)
{
    CThread thread;
    EXPECT_EQ(thread.GetOwner(), nullptr);
    // An index of -1 means that none was set, since 0 could be a real position.
    EXPECT_EQ(thread.GetObserverIndex(), -1);
    int owner = 0;
    thread.SetOwner(&owner);
    thread.SetObserverIndex(3);
    EXPECT_EQ(thread.GetOwner(), &owner);
    EXPECT_EQ(thread.GetObserverIndex(), 3);
}

TEST(ThreadPeriod, ElapsesOnlyAfterMoreThan200Ms)
{
    CManualClock clock(5000);
    CThread thread;
    // The first period counts from the clock's 5000: at 5200 exactly 200 ms have passed, which is
    // not enough, and at 5201 it elapses. That true answer starts the next period, so asking again
    // at once gives false.
    thread.SetClock(clock);
    clock.AdvanceMs(200);
    EXPECT_FALSE(thread.IsPeriodElapsed());
    clock.AdvanceMs(1);
    EXPECT_TRUE(thread.IsPeriodElapsed());
    EXPECT_FALSE(thread.IsPeriodElapsed());
    clock.AdvanceMs(150);
    EXPECT_FALSE(thread.IsPeriodElapsed());
    // 150 + 51 makes 201 ms since the last true answer. Had the false answer at 150 ms restarted
    // the period, only 51 would count here.
    clock.AdvanceMs(51);
    EXPECT_TRUE(thread.IsPeriodElapsed());
}

TEST(ThreadLog, PrioritiesOutsideOneToEightLogNothing)
{
    CLogCapture log("ThreadTest.Log");
    CThread thread;
    thread.SetLogger(log.Logger());
    thread.Log("fatal", 1);
    // Priorities 0 and 9 lie just outside the range. They are dropped, not moved to the nearest
    // valid priority, which would show up as extra lines below.
    thread.Log("none", 0);
    thread.Log("beyond trace", 9);
    thread.Log("trace", 8);
    EXPECT_EQ(log.Lines(), (Lines{"fatal", "trace"}));
    EXPECT_EQ(log.Priorities(), (std::vector<int>{1, 8}));
}

TEST(ThreadLog, ReportsAreFramedAndLoggedAsNotices)
{
    CLogCapture log("ThreadTest.Reports");
    CThread thread;
    thread.SetLogger(log.Logger());
    thread.LogError("DataThread::run - Error");
    thread.LogException("DeviceThread::run - System Error ", "bad_alloc");
    thread.LogException("DeviceThread::Process - Runtime Error", ZavRuntimeException("link lost"));
    const Lines lines = log.Lines();
    // Stops the test here on a wrong count, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 3u);
    // The expected texts come from the same formatters, so this checks only which frame each call
    // picks; ErrorBoxTest pins the frames' exact text.
    EXPECT_EQ(lines[0], FormatErrorBox("DataThread::run - Error"));
    EXPECT_EQ(lines[1], FormatExceptionBox("DeviceThread::run - System Error ", "bad_alloc"));
    EXPECT_EQ(lines[2], FormatPocoExceptionBox(ZavRuntimeException("link lost"), "DeviceThread::Process - Runtime Error"));
    for (int priority : log.Priorities())
        EXPECT_EQ(priority, 5);
}

TEST(ThreadLog, LoggerDefaultsToZavLogger)
{
    CThread thread;
    EXPECT_EQ(thread.GetLogger().name(), "ZavLogger");
}

TEST(ErrorBoxTest, ExactFrames)
{
    const std::string dashes67(67, '-');
    const std::string dashes68(68, '-');
    EXPECT_EQ(FormatErrorBox("text"), dashes67 + "\ntext\n" + dashes67 + "\n");
    EXPECT_EQ(FormatExceptionBox("text", "message"),
              dashes68 + "\ntext\nException message:\n\tmessage\n" + dashes68 + "\n");
}

TEST(ErrorBoxTest, NestedExceptionsOuterFirstWithBareMessages)
{
    // The chain is built from the inside out, as each constructor takes the exception it wraps.
    // The code 1 given here does not appear in the expected report.
    const ZavCfgException innermost("cfg_zav.xml - missing item", 1);
    const ZavModelException middle("TVKDataModel - Start - error during initialization", innermost);
    const ZavLogicException outer("DataThread - Process", middle);
    const std::string dashes68(68, '-');
    EXPECT_EQ(FormatPocoExceptionBox(outer, "DataThread::run - Logic Error"),
              dashes68 + "\nDataThread::run - Logic Error\nException message: DataThread - Process\n"
                         "InnerException message: TVKDataModel - Start - error during initialization\n"
                         "InnerException message: cfg_zav.xml - missing item\n" +
                  dashes68 + "\n");
}

}  // namespace
