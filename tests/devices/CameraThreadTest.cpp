// The camera thread: a measurement day with the synthetic camera (records, encoder stamps, pacing, board),
// the replay of dump and channel files, its own raw dump replayed as the same records, a real camera
// (scripted) with its parameter file, scaled marks, status words and the profile dump, the silent camera
// and the failing fetch, set-up failures and a failing start.
#include "CameraThreadRig.h"

#include "core/LogCapture.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace cameratest;

namespace {

// Returns a copy of the first board with this name, or a default-built board when none has it, so
// a board that was never published shows up in the caller's comparisons and not as a bad access.
CMeasHWBoard PublishedBoard(CDataModel& model, const std::string& name)
{
    for (int i = 0; i < model.Configuration.Boards.count; ++i)
        if (model.Configuration.Boards.items[i]->name == name)
            return *model.Configuration.Boards.items[i];
    return CMeasHWBoard();
}

// Collects the first count values of a record in a vector, so that one EXPECT_EQ compares them
// together and prints them all when it fails.
std::vector<uint16_t> RecordValues(const CVarnexData& record, int count)
{
    std::vector<uint16_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(record.GetRangeValue(i));
    return values;
}

// Runs one measurement: HwStandBy, HwStart, Idle, Start, Measure until the condition holds, Stop, HWStop,
// HwStandBy, Quit.
void MeasurementDay(CCameraTestModel& model, CVarnexThread& thread, const std::function<bool()>& measuredEnough)
{
    // The runner's destructor requests the stop and joins, so a failed ASSERT below still ends the
    // device thread. Such a failure leaves only this helper; the calling test goes on, and must
    // not rely on the ring being filled.
    CThreadRunner runner(thread);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    // Reach takes the state to request and the state to wait for. They differ here because the
    // state machine moves on from HwStart to Idle by itself.
    ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
    ASSERT_NE(thread.GetWrapper(), nullptr);
    ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
    // The condition is polled on the test's thread, about once a millisecond, so it may also drive
    // the model, as the pause in the raw dump test does.
    ASSERT_TRUE(WaitUntil(measuredEnough));
    ASSERT_TRUE(model.Reach(SystemState::Stop, SystemState::Idle));
    ASSERT_TRUE(model.Reach(SystemState::HWStop, SystemState::HwStandBy));
    EXPECT_EQ(thread.GetWrapper(), nullptr) << "HWStop closes and deletes the camera";
    ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
}

}  // namespace

TEST(CameraThreadSimulation, APatternCameraFillsTheRingWithProfilesStampedByTheCardsEncoderCount)
{
    CCameraTestModel model;
    // Acknowledges the requested states as the observer "Data". It keeps a reference to the model
    // and is declared after it, so its thread is joined before the model is destroyed.
    CDataStandIn data(model);
    CCameraTestModel::UseFunction(model.Camera(), "2");
    CDeviceThreadClock clock;
    CVarnexThread thread;
    thread.UseClock(clock);
    thread.Init(&model, &model.Camera(), 1);

    // The card thread publishes its encoder count while the camera measures.
    std::atomic<bool> cardRuns{true};
    // Set before either thread starts, so that no profile can be stamped with less than 1000, the
    // lower bound the mark check begins with.
    model.SetIrcCount(1000);
    std::thread card([&] {
        for (int64_t count = 1000; cardRuns; ++count) {
            model.SetIrcCount(count);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // A failed ASSERT inside the helper returns here and does not leave the test, so the card
    // thread is still stopped and joined below. Destroying a joinable std::thread would end the
    // whole program.
    MeasurementDay(model, thread, [&] { return model.CameraRing().GetLast() >= 100; });
    cardRuns = false;
    card.join();

    CDataVectorBuffer& ring = model.CameraRing();
    // Repeats the condition of the measurement, because a day that broke off early would otherwise
    // leave the loop below with few or no records to check.
    ASSERT_GE(ring.GetLast(), 100);
    int64_t previousMark = 1000;
    for (int k = ring.GetFirst(); k <= ring.GetLast(); ++k) {
        const CVarnexData& record = model.Record(k);
        // Pattern 2: value i of profile k is k + i.
        EXPECT_EQ(record.GetRangeValue(0), k % 65536) << k;
        // Index 1535 is the last of the 1536 values of a profile. Values are 16 bits wide and
        // wrap: profile 100 ends with 1635, and profile 64001 would end with 0.
        EXPECT_EQ(record.GetRangeValue(1535), (k + 1535) % 65536) << k;
        // Equal marks are allowed, since two profiles can be taken between two updates of the
        // card's count.
        EXPECT_GE(record.GetMark(), previousMark) << "the card's count only grows";
        previousMark = record.GetMark();
        EXPECT_EQ(record.GetStatus(), 0u);
    }
    // SleptMs counts the time of the test's clock, not real time. With 100 as the last index there
    // are 101 profiles, which need at least 404 ms.
    EXPECT_GE(clock.SleptMs(), 4 * (ring.GetLast() + 1)) << "250 Hz: one profile per 4 ms";
    EXPECT_TRUE(model.Camera().IsSimulating());
    const CMeasHWBoard board = PublishedBoard(model, "VNX01");
    EXPECT_EQ(board.serialNumber, "xxxxxxxx");
    EXPECT_EQ(board.version, "SW version 0.0.0.1");
    EXPECT_EQ(board.versionDetail, "Varnex Simulation");
    EXPECT_EQ(model.GetNotificationCount(), 0);
}

TEST(CameraThreadSimulation, DumpAndChannelFilesReplayInOrderAndRepeat)
{
    // One replay file: kind 0 puts a mark before the values of each record, kind 1 has a head
    // followed by bare values.
    struct ReplayCase {
        const char* legend;
        int kind;
        std::string head;
        std::vector<uint32_t> marks;  // empty: the channel file has no marks
    };
    const ReplayCase cases[] = {
        {"dump file: marks of the file, unscaled", 0, "", {100, 200, 300}},
        {"channel file: the card's encoder count", 1, std::string(8192, '\xEE'), {}},
    };
    for (const ReplayCase& replay : cases) {
        SCOPED_TRACE(replay.legend);
        CCameraTestModel model;
        CDataStandIn data(model);
        // The channel file has two records and the dump three, so the expected position in the
        // file differs between the cases.
        const int recordCount = replay.kind == 0 ? 3 : 2;
        std::string bytes = replay.head;
        for (int r = 0; r < recordCount; ++r) {
            const std::vector<uint16_t> values = Profile(static_cast<uint16_t>(10 * r), 1);
            // The channel file gets the values as they lie in memory, two bytes each in the byte
            // order of the machine.
            bytes += replay.kind == 0 ? DumpRecord(replay.marks[r], values)
                                      : std::string(reinterpret_cast<const char*>(values.data()), values.size() * 2);
        }
        const std::string path = model.Folder() + "/replay.dat";
        WriteFile(path, bytes);
        CCameraTestModel::UseCameraFile(model.Camera(), path, replay.kind);
        // 55 is none of the marks in the dump file, so a replay that stamped the card's count over
        // the file's marks would be noticed.
        model.SetIrcCount(55);
        CDeviceThreadClock clock;
        CVarnexThread thread;
        thread.UseClock(clock);
        thread.Init(&model, &model.Camera(), 1);
        // A last index of 10 means at least 11 records, so both files have been read through
        // several times and the return to their start is covered.
        MeasurementDay(model, thread, [&] { return model.CameraRing().GetLast() >= 10; });

        CDataVectorBuffer& ring = model.CameraRing();
        for (int k = ring.GetFirst(); k <= ring.GetLast(); ++k) {
            // Record k comes from file record k modulo the count. In the dump case k = 4 gives r =
            // 1, hence the values 10, 11, 12 and the mark 200.
            const int r = k % recordCount;
            const CVarnexData& record = model.Record(k);
            EXPECT_EQ(RecordValues(record, 3), (std::vector<uint16_t>{static_cast<uint16_t>(10 * r),
                                                                       static_cast<uint16_t>(10 * r + 1),
                                                                       static_cast<uint16_t>(10 * r + 2)}))
                << k;
            // The marks are indexed only for the dump file, as the vector is empty for the channel
            // file. A mark of 100 stays 100 here, whereas a real camera's mark words are
            // multiplied by 4.
            EXPECT_EQ(record.GetMark(), replay.kind == 0 ? replay.marks[r] : 55) << k;
        }
        // Of the two kinds, only the channel file leaves the device reported as simulating.
        EXPECT_EQ(model.Camera().IsSimulating(), replay.kind == 1);
    }
}

TEST(CameraThreadSimulation, TheThreadsOwnRawDumpOfAPausedMeasurementReplaysAsTheSameRecords)
{
    // The dump and its record count are kept outside the block, so the second half works without
    // the first model and thread, which are gone by then.
    std::string dump;
    int recorded = 0;
    {
        CCameraTestModel model;
        CDataStandIn data(model);
        model.Configuration.DumpVNX = 1;
        CCameraTestModel::UseFunction(model.Camera(), "2");
        CDeviceThreadClock clock;
        CVarnexThread thread;
        thread.UseClock(clock);
        thread.Init(&model, &model.Camera(), 1);
        // A pause in the middle: the dump goes on after Resume instead of starting again.
        bool paused = false;
        // Pauses and resumes once, from the test's thread. The flag is set first so that later
        // polls do not pause again. EXPECT is used because ASSERT cannot return from a lambda that
        // yields a bool.
        MeasurementDay(model, thread, [&] {
            if (!paused && model.CameraRing().GetLast() >= 2) {
                paused = true;
                EXPECT_TRUE(model.Reach(SystemState::Pause, SystemState::Pause));
                EXPECT_TRUE(model.Reach(SystemState::Resume, SystemState::Measure));
            }
            return paused && model.CameraRing().GetLast() >= 5;
        });
        // Counts the profiles from index 0 over the whole measurement, so it matches the dump only
        // if the pause neither restarts the ring's numbering nor loses dump records.
        recorded = model.CameraRing().GetLast() + 1;
        dump = ReadFile(model.GetMeasurementPath() + "Channels_VNX01_dump.dat");
    }
    // A 4-byte mark word and 1536 values of two bytes, 3076 bytes in all; six profiles give a dump
    // of 18456 bytes.
    const int recordBytes = 4 + 3072;
    ASSERT_EQ(dump.size(), static_cast<size_t>(recorded) * recordBytes) << "one dump record per profile";

    CCameraTestModel model;
    CDataStandIn data(model);
    const std::string path = model.Folder() + "/VNX01.dump";
    WriteFile(path, dump);
    CCameraTestModel::UseCameraFile(model.Camera(), path, 0);
    // No mark in the dump is negative, so a record stamped with the card's count and not the
    // file's mark would fail the comparison.
    model.SetIrcCount(-1);
    CDeviceThreadClock clock;
    CVarnexThread thread;
    thread.UseClock(clock);
    thread.Init(&model, &model.Camera(), 1);
    // Runs past the end of the dump, so that its first records are replayed a second time.
    MeasurementDay(model, thread, [&] { return model.CameraRing().GetLast() >= recorded + 3; });
    CDataVectorBuffer& ring = model.CameraRing();
    for (int k = ring.GetFirst(); k <= ring.GetLast(); ++k) {
        // With six recorded profiles, record 8 is source 2: its mark is 2 and its values 0 and
        // 1000 are 2 and 1002.
        const int source = k % recorded;
        // The pattern camera's mark words count its profiles; its values are k + i.
        EXPECT_EQ(model.Record(k).GetMark(), source) << k;
        EXPECT_EQ(model.Record(k).GetRangeValue(0), source) << k;
        EXPECT_EQ(model.Record(k).GetRangeValue(1000), source + 1000) << k;
    }
}

TEST(CameraThreadRealCamera, MarksAreScaledStatusWordsKeptAndProfilesDumpedAsText)
{
    CCameraTestModel model;
    CDataStandIn data(model);
    model.Configuration.DebugVNX = 8;
    CCameraTestModel::UseCameraAddress(model.Camera(), "192.0.2.7");
    CCameraScript script;
    // Marks are multiplied by 4 and kept as signed 32-bit numbers. 1073741825 is 2^30 + 1, and
    // four times that is 2^32 + 4, which wraps to 4; 536870912 is 2^29, which becomes 2^31 and so
    // the smallest int32. The last, 261, simply gives 1044.
    const uint32_t markWords0[] = {1073741825u, 536870912u, 5, 6, 7, 8, 9, 261};
    const int64_t expectedMarks[] = {4, std::numeric_limits<int32_t>::min(), 20, 24, 28, 32, 36, 1044};
    for (int k = 0; k < 8; ++k) {
        ScriptedFetch fetch;
        fetch.values = {1, 2, 3};
        fetch.markWords = std::vector<uint32_t>(13, 0);
        fetch.markWords[0] = markWords0[k];
        // Word 12 carries the status. It differs for each profile, so a status stored with the
        // wrong record is caught.
        fetch.markWords[12] = 0xA0000000u + static_cast<uint32_t>(k);
        script.Add(fetch);
    }
    // Once the scripted profiles are used up, the next fetch is held until the test asks for
    // another state, so the ring stays at index 7 while the test waits for it.
    script.ReleaseWhen([&] { return model.GetRequestedState() != SystemState::Measure; });
    CDeviceThreadClock clock;
    CScriptedCameraThread thread(clock, script);
    thread.UseClock(clock);
    thread.Init(&model, &model.Camera(), 1);
    {
        CThreadRunner runner(thread);
        ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
        EXPECT_GE(clock.SleptMs(), CVarnexThread::kEthernetSettleMs) << "the camera is given time after power-up";
        ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
        // Both parts are needed: the script can be done while the eighth profile is still on its
        // way into the ring.
        ASSERT_TRUE(WaitUntil([&] { return script.Done() && model.CameraRing().GetLast() == 7; }));
        ASSERT_TRUE(model.Reach(SystemState::Stop, SystemState::Idle));
        ASSERT_TRUE(model.Reach(SystemState::HWStop, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
    }

    const std::string parameterFile = model.Folder() + "/measurement/VNX01.prm";
    // The list is compared as a whole, so an extra call, a missing one or a changed order fails.
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"Initialize 192.0.2.7 15000 " + parameterFile + " Measurement",
                                                        "SetActiveConfiguration Measurement", "StartGrab", "StopGrab",
                                                        "Close"}));
    ASSERT_EQ(model.CameraRing().GetFirst(), 0);
    // The stop may come before or while the thread waits for a ninth profile, which the camera then delivers.
    const int last = model.CameraRing().GetLast();
    ASSERT_TRUE(last == 7 || last == 8) << last;
    for (int k = 0; k < 8; ++k) {
        const CVarnexData& record = model.Record(k);
        EXPECT_EQ(record.GetMark(), expectedMarks[k]) << k;
        EXPECT_EQ(record.GetStatus(), 0xA0000000u + static_cast<uint32_t>(k)) << k;
        EXPECT_EQ(RecordValues(record, 4), (std::vector<uint16_t>{1, 2, 3, 0})) << "a short profile leaves zeros";
    }
    const std::string dumpText = ReadFile(model.Folder() + "/temp/VNX01_data.dump");
    // The second column fits the low byte of the unscaled mark word: 2^30 + 1 shows as 0001, and
    // 261, which is 256 + 5, shows as 0005 in the line for profile 7.
    EXPECT_EQ(dumpText.substr(0, 16), "   0\t0001\t1\t2\t3\n");
    EXPECT_NE(dumpText.find("   7\t0005\t1\t2\t3\n"), std::string::npos) << dumpText;
    // The ninth profile is empty and has a line of its own. It must be in the text exactly when it
    // is in the ring, so dump and ring agree however the stop fell.
    EXPECT_EQ(dumpText.find("   8\t0000\t0\n") != std::string::npos, last == 8) << dumpText;
    const CMeasHWBoard board = PublishedBoard(model, "VNX01");
    EXPECT_EQ(board.serialNumber, "SN-123");
    EXPECT_EQ(board.version, "VER-2");
    EXPECT_EQ(board.versionDetail, "FW-7");
    EXPECT_FALSE(model.Camera().IsSimulating());
}

TEST(CameraThreadRealCamera, ADamagedScanKeepsItsLibraryStatusAndOneThatCannotBePlacedIsNotStored)
{
    CCameraTestModel model;
    CDataStandIn data(model);
    CCameraTestModel::UseCameraAddress(model.Camera(), "192.0.2.7");
    CCameraScript script;
    // Mark word 0, scan id and the library's scan status of each fetch; the mark is 11 words wide, so the
    // id and status are words 11 and 12.
    struct Scan {
        uint32_t mark, scanId, status;
        // Whether the scan is expected in the ring. The second and third scans share status 1030
        // but differ here, so the status alone does not decide it.
        bool stored;
    } scans[] = {
        {5, 1, 0, true},            // complete
        {6, 2, 1030, true},         // a block lost, its mark came
        {0, 3, 1030, false},        // the block with the mark was lost
        {0, 0xFFFFFFFFu, 3088, false}, // a slot no scan filled
        {8, 5, 0, true},
    };
    for (const Scan& scan : scans) {
        ScriptedFetch fetch;
        fetch.values = {static_cast<uint16_t>(scan.mark)};
        // The filler 7 is none of the expected statuses, so a status read from an unset word would
        // not pass.
        fetch.markWords = std::vector<uint32_t>(13, 7);
        fetch.markWords[0] = scan.mark;
        fetch.markWords[11] = scan.scanId;
        fetch.markWords[12] = scan.status;
        script.Add(fetch);
    }
    script.ReleaseWhen([&] { return model.GetRequestedState() != SystemState::Measure; });
    CDeviceThreadClock clock;
    CScriptedCameraThread thread(clock, script);
    thread.UseClock(clock);
    thread.Init(&model, &model.Camera(), 1);
    {
        CThreadRunner runner(thread);
        ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
        ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
        // Three of the five scans are stored, so index 2 is the last one expected; Done makes sure
        // that the dropped ones were fetched as well.
        ASSERT_TRUE(WaitUntil([&] { return script.Done() && model.CameraRing().GetLast() >= 2; }));
        ASSERT_TRUE(model.Reach(SystemState::Stop, SystemState::Idle));
        ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
    }
    // Advances only for stored scans, so a scan kept by mistake shifts the rest. The marks 5, 6
    // and 8 must follow each other as 20, 24 and 32.
    int index = 0;
    for (const Scan& scan : scans) {
        if (!scan.stored)
            continue;
        const CVarnexData& record = model.Record(index++);
        EXPECT_EQ(record.GetMark(), 4 * static_cast<int64_t>(scan.mark)) << scan.scanId;
        EXPECT_EQ(record.GetStatus(), scan.status) << scan.scanId;
        EXPECT_EQ(record.GetRangeValue(0), scan.mark) << scan.scanId;
    }
    // Dropped scans do not count as samples. The fourth sample is the profile the camera may
    // deliver when the stop releases the waiting fetch.
    EXPECT_EQ(thread.GetSampleCount(), 3 + (model.CameraRing().GetLast() == 3 ? 1 : 0));
}

TEST(CameraThreadRealCamera, AShortTimeOutIsRetriedAndASilentOrFailingCameraStopsTheMeasurement)
{
    struct SilenceCase {
        const char* legend;
        ScriptedFetch last;
        const char* logText;
    };
    ScriptedFetch silent;
    // Status 1 is a time-out. This one lasts the whole no-data limit in a single fetch, while the
    // short one below lasts 2 ms and must only be retried.
    silent.status = 1;
    silent.takesMs = CVarnexThread::kNoDataLimitMs;
    ScriptedFetch failing;
    failing.status = 6002;
    const SilenceCase cases[] = {
        {"silent for ten seconds", silent, "VarnexThread::MeasureProcess - Error: NoData"},
        {"the grabber fails", failing, "VarnexThread::MeasureProcess - Error: 6002"},
    };
    for (const SilenceCase& silence : cases) {
        SCOPED_TRACE(silence.legend);
        CCameraTestModel model;
        CDataStandIn data(model);
        // Without the acknowledgement of "Data" the system stays in the requested Error state, so
        // the polling below cannot miss it.
        data.HoldBack(SystemState::Error);
        CCameraTestModel::UseCameraAddress(model.Camera(), "192.0.2.7");
        CCameraScript script;
        ScriptedFetch quickTimeOut;
        quickTimeOut.status = 1;
        quickTimeOut.takesMs = 2;
        ScriptedFetch profile;
        profile.values = {9};
        profile.markWords = std::vector<uint32_t>(13, 0);
        profile.markWords[0] = 3;
        script.Add(quickTimeOut);
        script.Add(profile);
        script.Add(silence.last);
        CLogCapture log("CameraThreadTest.Silence");
        CDeviceThreadClock clock;
        CScriptedCameraThread thread(clock, script);
        thread.SetLogger(log.Logger());
        thread.UseClock(clock);
        thread.Init(&model, &model.Camera(), 1);
        CThreadRunner runner(thread);
        ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
        // Only requests Start and does not wait for Measure: the script runs through quickly on
        // the test's clock, and Measure could be over before a poll sees it.
        ASSERT_TRUE(model.ChangeState(SystemState::Start));
        ASSERT_TRUE(WaitUntil([&] { return model.GetRequestedState() == SystemState::Error; }));
        // Waited for separately, since the notification need not be there yet when the Error
        // request becomes visible.
        ASSERT_TRUE(WaitUntil([&] { return model.GetNotificationCount() > 0; }));
        // Joins the device thread, so that the ring, the script and the log are no longer changing
        // when they are checked.
        runner.Stop();
        EXPECT_EQ(model.GetNotification(0)->GetText(), "Fatal error during Device processing!");
        EXPECT_EQ(model.CameraRing().GetLast(), 0) << "the profile after the short time-out is stored";
        EXPECT_EQ(model.Record(0).GetMark(), 12);
        // The short time-out, the profile and the final failure: nothing is fetched after the
        // failure.
        EXPECT_EQ(script.FetchCount(), 3);
        bool logged = false;
        for (const std::string& line : log.Lines())
            logged = logged || line.find(silence.logText) != std::string::npos;
        EXPECT_TRUE(logged) << silence.logText;
        const std::vector<std::string> calls = script.Calls();
        // The last call is StopGrab and not Close, so Error leaves the camera open, unlike
        // ErrorFatal.
        EXPECT_EQ(calls.back(), "StopGrab") << "Error stops grabbing";
    }
}

TEST(CameraThreadSetUp, FailuresOfTheSetUpAreLogicErrorsNamingTheirCause)
{
    // A way to connect the camera that cannot work, and the message expected in the nested
    // exception.
    struct SetUpCase {
        const char* legend;
        std::function<void(CDevice&)> connect;
        const char* cause;
    };
    const SetUpCase cases[] = {
        {"a serial camera", [](CDevice& device) { CCameraTestModel::UseSerial(device, 3, 9600, 9600); },
         "Device (VNX01) - 'RS232' - Unsupported device connection!"},
        {"a missing replay file",
         [](CDevice& device) { CCameraTestModel::UseCameraFile(device, "/nonexistent/VNX01.dump", 0); },
         "Varnex - error while opening simulation file! File not found: /nonexistent/VNX01.dump"},
    };
    for (const SetUpCase& setUp : cases) {
        SCOPED_TRACE(setUp.legend);
        CCameraTestModel model;
        setUp.connect(model.Camera());
        CVarnexThread thread;
        thread.Init(&model, &model.Camera(), 1);
        try {
            thread.HWStart();
            FAIL() << "the set-up succeeded";
        } catch (const ZavLogicException& e) {
            // The outer message names only the failed step; the cause is in the nested exception,
            // which is checked for null before it is read.
            EXPECT_EQ(e.message(), "VarnexThread::InitDevice->Error");
            ASSERT_NE(e.nested(), nullptr);
            EXPECT_EQ(e.nested()->message(), setUp.cause);
        }
        EXPECT_EQ(thread.GetWrapper(), nullptr);
    }
}

TEST(CameraThreadSetUp, ACameraThatDoesNotStartEndsInErrorFatal)
{
    CCameraTestModel model;
    CDataStandIn data(model);
    data.HoldBack(SystemState::ErrorFatal);
    CCameraTestModel::UseCameraAddress(model.Camera(), "192.0.2.7");
    CCameraScript script;
    // Only the start of grabbing fails. HwStart still reaches Idle, and the error appears once
    // Start is requested.
    script.FailStart(true);
    CDeviceThreadClock clock;
    CScriptedCameraThread thread(clock, script);
    thread.UseClock(clock);
    thread.Init(&model, &model.Camera(), 1);
    CThreadRunner runner(thread);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
    // Reach would not do here: Measure never becomes current, and the wait would run into its
    // deadline.
    ASSERT_TRUE(model.ChangeState(SystemState::Start));
    ASSERT_TRUE(WaitUntil([&] { return model.GetRequestedState() == SystemState::ErrorFatal; }));
    // The wrapper belongs to the thread: it is looked at only once the thread has acknowledged and stopped.
    ASSERT_TRUE(WaitUntil([&] { return model.GetObserverState(model.Camera().GetName()) == SystemState::ErrorFatal; }));
    runner.Stop();
    EXPECT_EQ(thread.GetWrapper(), nullptr) << "ErrorFatal closes the camera";
    EXPECT_EQ(script.Calls().back(), "Close");
    // A camera that did not start must not be asked for profiles.
    EXPECT_EQ(script.FetchCount(), 0);
}
