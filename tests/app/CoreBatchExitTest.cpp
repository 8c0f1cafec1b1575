// The batch processor (/proc) reports through its exit code whether the replay of a stored measurement
// ended or stopped on an error: 0 after a whole replay, nonzero otherwise, always with the reason on
// standard error. A replay that ends before the steps the measurement's signal files hold (a channel
// file cut short) would shorten the measurement: it fails and leaves every stored file byte for byte as it
// was, in batch processing and in the measurement core's re-evaluation alike. /input takes a measurement
// name, a path relative to the data folder, or an absolute path.
#include "support/BatchRun.h"
#include "support/FastTrolley.h"
#include "support/GuiRequests.h"
#include "support/PreloadedCore.h"
#include "support/ReadOnlyFolders.h"
#include "support/RealCore.h"
#include "support/SkippedCases.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

using namespace realcore;

namespace {

const int kBatchTimeoutMs = 60000;
const int kDataErrorExit = 65;
const std::size_t kHeadBytes = 8192;

// A measurement on the simulated devices; its folder name.
std::string Measure(CoreDataFolder& folder, std::chrono::seconds time = std::chrono::seconds(1))
{
    return Poco::Path(RecordMeasurement(folder, time)).getFileName();
}

int Replay(CoreDataFolder& folder, const std::string& measurement, std::string& output)
{
    CoreProcess batch(folder, "/proc", {}, {"/input:" + measurement});
    const int exitCode = batch.WaitForExit(kBatchTimeoutMs);
    output = batch.Output();
    return exitCode;
}

// Every file of a measurement folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
        files[it.name()] = CoreDataFolder::ReadText(it.path().toString());
    return files;
}

// The same files with the same bytes: nothing left behind, nothing taken away, nothing changed.
void ExpectUnchanged(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    ASSERT_EQ(before.size(), after.size()) << "the failed replay left files behind or took some away";
    for (const auto& file : before) {
        const auto found = after.find(file.first);
        ASSERT_NE(after.end(), found) << file.first;
        EXPECT_TRUE(file.second == found->second) << file.first << " was changed by a failed replay";
    }
}

// The number in the element of a data file's head ("Bytes": the size of one record).
std::size_t HeadNumber(const std::string& bytes, const std::string& element)
{
    const std::string head = bytes.substr(0, kHeadBytes);
    const std::size_t at = head.find("<" + element + ">");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + element.size() + 2));
}

// Gives every channel file that holds the measurement's steps one record more, a copy of its last, as a run
// leaves them when it stores a step's channels and not yet its signals.
void AddAStepToEveryChannelFile(const std::string& measurementPath)
{
    const std::string signal = CoreDataFolder::ReadText(measurementPath + "/Signal_ln.dat");
    const std::size_t steps = (signal.size() - kHeadBytes) / HeadNumber(signal, "Bytes");
    for (Poco::DirectoryIterator it(measurementPath), end; it != end; ++it) {
        if (it.name().find("Channel_") != 0)
            continue;
        std::string bytes = CoreDataFolder::ReadText(it.path().toString());
        const std::size_t recordBytes = HeadNumber(bytes, "Bytes");
        if (recordBytes == 0 || (bytes.size() - kHeadBytes) / recordBytes != steps)
            continue;  // an event file: its records are events, not steps
        bytes += bytes.substr(bytes.size() - recordBytes);
        CoreDataFolder::WriteText(it.path().toString(), bytes);
    }
}

}  // namespace

TEST(CoreBatchExitTest, AWholeReplayExitsWithZeroAndOneStoppedOnATruncatedHeadWithADataError)
{
    CoreDataFolder folder;
    const std::string measurement = Measure(folder);
    ASSERT_FALSE(measurement.empty());
    std::string output;
    EXPECT_EQ(0, Replay(folder, measurement, output)) << output;

    const std::string channel = folder.Path("data/" + measurement + "/Channel_TVK_BRX01_ad_000.dat");
    Poco::File(channel).setSize(40);
    EXPECT_EQ(kDataErrorExit, Replay(folder, measurement, output)) << output;
    EXPECT_NE(std::string::npos, output.find("truncated")) << output;
}

TEST(CoreBatchExitTest, AReplayThatEndsBeforeTheStoredStepsFailsAndLeavesEveryStoredFileAsItWas)
{
    CoreDataFolder folder;
    const std::string measurement = Measure(folder, std::chrono::seconds(3));
    ASSERT_FALSE(measurement.empty());
    const struct {
        const char* legend;
        const char* file;
        std::size_t recordBytes;
        bool keepHalf;  // else only the head
    } cases[] = {
        {"one channel file cut to half its records", "Channel_TVK_BRX01_ad_003.dat", 2, true},
        {"a camera's channel file that holds only its head", "Channel_TVK_VNX01_prf_000.dat", 3072, false},
    };
    std::vector<std::string> copies;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const std::string copy = CopyOf(folder, measurement, "_cut" + std::to_string(copies.size() + 1));
        copies.push_back(copy);
        const std::string path = folder.Path("data/" + copy + "/" + test.file);
        std::string bytes = CoreDataFolder::ReadText(path);
        const std::size_t records = (bytes.size() - kHeadBytes) / test.recordBytes;
        ASSERT_GE(records, 2u) << "the measurement is too short to cut";
        bytes.resize(kHeadBytes + (test.keepHalf ? records / 2 * test.recordBytes : 0));
        CoreDataFolder::WriteText(path, bytes);
        const std::map<std::string, std::string> before = Snapshot(folder.Path("data/" + copy));

        const BatchRun run = RunBatch(folder, {"/input:" + copy});
        EXPECT_NE(0, run.exitCode) << run.errors << run.output;
        EXPECT_NE(std::string::npos, run.errors.find("steps that the signal files hold")) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find(test.file)) << run.errors;
        ExpectUnchanged(before, Snapshot(folder.Path("data/" + copy)));
    }

    // The measurement core's re-evaluation replays the same way and keeps every stored file as well, those
    // of its point-measurement saver (header.xml among them) too.
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        for (const std::string& copy : copies) {
            SCOPED_TRACE(copy);
            const std::map<std::string, std::string> before = Snapshot(folder.Path("data/" + copy));
            pb::CommandReEvaluate reEvaluate;
            reEvaluate.set_reevaluatefilename(copy);
            *reEvaluate.mutable_userinfo() = GuiOperator::ContinuousStart().userinfo();
            const std::size_t toldBefore = gui.Notifications().size();
            gui.Accepted(pb::mc_CommandReEvaluate, reEvaluate, "CommandReEvaluate");
            EXPECT_TRUE(gui.WaitUntilTold("steps that the signal files hold", kBatchTimeoutMs, toldBefore))
                << gui.NotificationText();
            ASSERT_TRUE(gui.WaitForState("HWUp"));
            ExpectUnchanged(before, Snapshot(folder.Path("data/" + copy)));
        }
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }

    // The whole measurement replays and its rewritten files take the place of the stored ones.
    const BatchRun run = RunBatch(folder, {"/input:" + measurement});
    EXPECT_EQ(0, run.exitCode) << run.errors << run.output;
    for (const auto& file : Snapshot(folder.Path("data/" + measurement)))
        EXPECT_EQ(std::string::npos, file.first.find(".tmp")) << file.first << " was left behind";
}

TEST(CoreBatchExitTest, EveryFailedRunNamesItsCauseOnStandardErrorAndInTheLog)
{
    CoreDataFolder folder;
    const std::string measurement = Measure(folder);
    ASSERT_FALSE(measurement.empty());
    const std::string headCut = CopyOf(folder, measurement, "_headcut");
    Poco::File(folder.Path("data/" + headCut + "/Channel_TVK_BRX01_ad_000.dat")).setSize(40);
    CoreDataFolder brokenConfiguration;
    brokenConfiguration.ReplaceInConfig("<Sampling domain=\"TIME\" Units=\"Hz\">250</Sampling>",
                                        "<Sampling domain=\"TIME\" Units=\"Hz\">fast</Sampling>", "postprocess");
    const struct {
        const char* legend;
        const CoreDataFolder& folder;
        std::vector<std::string> arguments;
        const char* cause;
    } cases[] = {
        // The option as it is typed.
        {"no /input", folder, {},
         "Missing /i parameter - input measure\n\tName the measurement to process with /input:<measurement> (short "
         "/i:<measurement>); /input takes a measurement name"},
        {"a measurement that is not there", folder, {"/input:TVK_000000000000"}, "no measurement folder 'TVK_000000000000'"},
        {"a folder of the data folder beside its data/", folder, {"/input:measurement"},
         "not a measurement folder of this data folder"},
        {"the data folder's log folder by its absolute path", folder, {"/input:" + folder.Path("log")},
         "not a measurement folder of this data folder"},
        {"an absolute path outside the data folder", folder, {"/input:/etc"}, "outside the data folder!"},
        {"a channel file whose head is cut", folder, {"/input:" + headCut}, "truncated header in file"},
        {"a non-numeric sampling rate in the configuration", brokenConfiguration, {"/input:" + measurement},
         "<Sampling>"},
    };
    // The log says it too: it is what the operator looks at when the run was not watched.
    const auto loggedCauses = [](const CoreDataFolder& folder, const std::string& cause) {
        const std::string log = folder.MainLogText("PROC");
        int count = 0;
        for (std::size_t at = log.find(cause); at != std::string::npos; at = log.find(cause, at + 1))
            ++count;
        return count;
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const int loggedBefore = loggedCauses(test.folder, test.cause);
        const BatchRun run = RunBatch(test.folder, test.arguments);
        EXPECT_NE(0, run.exitCode) << run.output;
        EXPECT_NE(CoreProcess::kNotEnded, run.exitCode) << "the batch processor hangs";
        EXPECT_NE(std::string::npos, run.errors.find(test.cause)) << "standard error:\n" << run.errors;
        EXPECT_GT(loggedCauses(test.folder, test.cause), loggedBefore) << "log:\n" << test.folder.MainLogText("PROC");
    }
}

// A measurement archived to read-only storage cannot be replayed in place: the refusal names the file and the
// system's reason, and the folder stays as it was.
TEST(CoreBatchExitTest, AMeasurementOnReadOnlyStorageIsRefusedWithTheSystemsReason)
{
    CoreDataFolder folder;
    const std::string measurement = Measure(folder);
    ASSERT_FALSE(measurement.empty());
    const std::string path = folder.Path("data/" + measurement);
    const std::map<std::string, std::string> before = Snapshot(path);
    const ReadOnlyFolders readOnly(folder, {path});
    if (readOnly.Way().empty())
        TVK_SKIP_UNLESS_REQUIRED("no way to make a folder read-only works here: " << readOnly.Failures());
    SCOPED_TRACE("read-only by " + readOnly.Way());

    const BatchRun run = RunBatch(folder, {"/input:" + measurement}, {}, "/dev/null", readOnly.User());
    EXPECT_NE(0, run.exitCode) << run.output;
    for (const std::string& words : {path + "/header.xml.tmp", readOnly.SystemReason()}) {
        EXPECT_NE(std::string::npos, run.errors.find(words)) << "standard error:\n" << run.errors;
        EXPECT_NE(std::string::npos, folder.MainLogText("PROC").find(words)) << folder.MainLogText("PROC");
    }
    ExpectUnchanged(before, Snapshot(path));
}

TEST(CoreBatchExitTest, InputTakesAMeasurementNameAPathFromTheDataFolderOrAnAbsolutePath)
{
    CoreDataFolder folder;
    const std::string measurement = Measure(folder);
    ASSERT_FALSE(measurement.empty());
    for (const std::string& input :
         {measurement, "data/" + measurement, "./data/" + measurement, folder.Path("data/" + measurement)}) {
        SCOPED_TRACE(input);
        const BatchRun run = RunBatch(folder, {"/input:" + input});
        EXPECT_EQ(0, run.exitCode) << run.errors << run.output;
        EXPECT_EQ("", run.errors);
    }
}

// One read of a stored file that fails while a measurement is replayed (a bad sector, a share that drops out for a
// moment) ends the replay: a nonzero exit, the file and the system's reason on standard error and in the log, and
// every stored file byte for byte as it was. A read that fails is never taken for the end of a file (the channel
// files would seem to end a step early, or the steps after it be shifted by one) nor for a damaged events.xml
// (which the replay would write anew without its point measurements). Reads that come back short, the bytes after
// them lost, fail alike: the file held more. So does an open of a stored file that fails for any reason but its
// absence (a share that drops out, a process out of descriptors, permissions a user changed): the file may be
// whole, only its open failed.
TEST(CoreBatchExitTest, AReadThatFailsEndsTheReplayWithTheFileAndTheCauseAndChangesNoStoredFile)
{
    CoreDataFolder folder;
    const std::string measurement = Measure(folder, std::chrono::seconds(3));
    ASSERT_FALSE(measurement.empty());
    const std::string extraStep = CopyOf(folder, measurement, "_extra");
    AddAStepToEveryChannelFile(folder.Path("data/" + extraStep));
    const std::string irc = "Channel_TVK_BRX01_irc_000.dat";
    const std::string ioError = ": Input/output error";
    const std::string endedEarly = ": the reads ended after ";
    const std::string tooManyFiles = ": Too many open files";
    const std::string denied = ": Permission denied";
    const std::string gone = ": No such file or directory";
    // A file's reads: the head, its records (one block for a file this small), then the read that finds its end;
    // events.xml and header.xml are read whole, then the read that finds the end. A failing open is the file's
    // first open for reading in the replay, with the error named.
    const struct {
        const char* legend;
        std::string measurement;
        std::string file;
        const char* failingRead;
        const char* failure;  // "short", "open", or EIO
        std::string told;
        const char* error = "EIO";  // of a failing open
    } cases[] = {
        {"a channel's records, its file holding a step more than the signal files", extraStep, irc, "2", "", ioError},
        {"a channel's records", measurement, irc, "2", "", ioError},
        {"the read of a channel file that finds its end", extraStep, irc, "3", "", ioError},
        {"a channel's records come back short", measurement, irc, "2", "short", endedEarly},
        {"a channel file's head", measurement, irc, "1", "", ioError},
        {"events.xml", measurement, "events.xml", "1", "", ioError},
        {"the read of events.xml that finds its end", measurement, "events.xml", "2", "", ioError},
        {"events.xml comes back short", measurement, "events.xml", "1", "short", endedEarly},
        {"header.xml", measurement, "header.xml", "1", "", ioError},
        {"header.xml comes back short", measurement, "header.xml", "1", "short", endedEarly},
        {"a signal file's head, which tells the steps stored", measurement, "Signal_ln.dat", "1", "", ioError},
        {"the read of the GUI's events that finds their end", measurement, "Channel_TVK_GUI01_event_000.dat", "2", "",
         ioError},
        {"the open of events.xml fails with EIO", measurement, "events.xml", "1", "open", ioError, "EIO"},
        {"the open of events.xml fails with EMFILE", measurement, "events.xml", "1", "open", tooManyFiles, "EMFILE"},
        {"the open of events.xml fails with EACCES", measurement, "events.xml", "1", "open", denied, "EACCES"},
        {"the open of a signal file, which tells the steps stored", measurement, "Signal_ln.dat", "1", "open",
         ioError, "EIO"},
        {"the open of a channel file", measurement, irc, "1", "open", tooManyFiles, "EMFILE"},
        {"the open of header.xml", measurement, "header.xml", "1", "open", ioError, "EIO"},
        {"the open of the GUI's events", measurement, "Channel_TVK_GUI01_event_000.dat", "1", "open", denied,
         "EACCES"},
        // A file that a look found and whose open then fails with ENOENT was there: never a file not stored.
        {"the open of events.xml fails with ENOENT after its stat", measurement, "events.xml", "1", "open", gone,
         "ENOENT"},
        {"the open of a signal file fails with ENOENT after its stat", measurement, "Signal_ln.dat", "1", "open", gone,
         "ENOENT"},
        {"the open of a channel file fails with ENOENT after its stat", measurement, irc, "1", "open", gone, "ENOENT"},
    };
    const auto failingCall = [](const auto& test, const std::string& path) {
        return std::string(test.failure) == "open" ? FailingOpenOf(test.file, path, test.failingRead, test.error)
                                                   : FailingReadOf(test.file, path, test.failingRead, test.failure);
    };
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const std::string copy = CopyOf(folder, test.measurement, "_read" + std::to_string(++number));
        const std::string path = folder.Path("data/" + copy);
        const std::map<std::string, std::string> before = Snapshot(path);
        const BatchRun run =
            RunBatch(folder, {"/input:" + copy}, PreloadedInto(TVK_FAILING_READ, failingCall(test, path)));
        EXPECT_EQ(kDataErrorExit, run.exitCode) << run.errors;
        const std::string cause = path + "/" + test.file + test.told;
        EXPECT_NE(std::string::npos, run.errors.find(cause)) << "standard error:\n" << run.errors;
        EXPECT_NE(std::string::npos, folder.MainLogText("PROC").find(cause));
        for (const char* damage : {"cut short", "damaged", "corrupted", "channel files end"})
            EXPECT_EQ(std::string::npos, run.errors.find(damage)) << "standard error:\n" << run.errors;
        ExpectUnchanged(before, Snapshot(path));
    }

    // The measurement core's re-evaluation replays through the same loaders: the operator is told the file and
    // the cause, and every stored file stays as it was.
    for (const auto& test : {cases[0], cases[5], cases[13], cases[19]}) {
        SCOPED_TRACE(std::string("re-evaluation: ") + test.legend);
        const std::string copy = CopyOf(folder, test.measurement, "_reevaluated" + std::to_string(++number));
        const std::string path = folder.Path("data/" + copy);
        const std::map<std::string, std::string> before = Snapshot(path);
        CoreProcess core(folder, "/meas", PreloadedInto(TVK_FAILING_READ, failingCall(test, path)));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        ASSERT_TRUE(ReEvaluate(gui, copy).wasactionsuccessful());
        EXPECT_TRUE(gui.WaitUntilTold(path + "/" + test.file + test.told, kBatchTimeoutMs)) << gui.NotificationText();
        ASSERT_TRUE(gui.WaitForState("HWUp"));
        ExpectUnchanged(before, Snapshot(path));
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }

    // Once the disk reads again, the measurement replays whole.
    const BatchRun run = RunBatch(folder, {"/input:" + measurement});
    EXPECT_EQ(0, run.exitCode) << run.errors << run.output;
}

// A replay stopped by a read that fails, before the step the run stored a Note on: the stop places the Note on the
// last step the replay made, and stores nothing. The operator is told the file and the cause, and of no place: the
// stored measurement holds the Note's step (the camera's channel file of some 20 records a block fails at its second
// block, the Note stands some 70 steps in).
TEST(CoreBatchExitTest, AReplayStoppedByAFailedReadTellsNoPlaceOfItsEvents)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    std::string measurement;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_NO_FATAL_FAILURE(gui.HwUp());
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
        ASSERT_TRUE(gui.WaitForStepRecords(70, kBatchTimeoutMs));
        const pb::SuccessResponse accepted = InsertEvents(gui, {TrackEvent("Note", "far in")});
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        ASSERT_TRUE(gui.WaitForStepRecords(140, kBatchTimeoutMs));
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        EXPECT_EQ(0, gui.Quit()) << core.Output();
        ASSERT_EQ(1u, folder.Measurements().size());
        measurement = folder.Measurements()[0];
    }
    const std::string camera = "Channel_TVK_VNX01_prf_000.dat";
    const BatchRun run = RunBatch(folder, {"/input:" + Poco::Path(measurement).getFileName()},
                                  PreloadedInto(TVK_FAILING_READ, FailingReadOf(camera, measurement, "3")));
    EXPECT_EQ(kDataErrorExit, run.exitCode) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find(measurement + "/" + camera + ": Input/output error")) << run.errors;
    for (const char* place : {"placed on the last step", "ends before"})
        EXPECT_EQ(std::string::npos, run.errors.find(place)) << "standard error:\n" << run.errors;
}

// A replay whose start fails (header.xml records the wheel encoder the track is resampled from as of no calibration)
// leaves the stored files as they were, and its log says whose.
TEST(CoreBatchExitTest, AReplayWhoseStartFailsNamesTheFolderWhoseFilesStayAsTheyWere)
{
    CoreDataFolder folder;
    const std::string measurement = Measure(folder);
    ASSERT_FALSE(measurement.empty());
    const std::string path = folder.Path("data/" + measurement);
    std::string header = CoreDataFolder::ReadText(path + "/header.xml");
    const std::string wheel = "<ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"KQ\">0</ChanNum>";
    const std::size_t at = header.find(wheel);
    ASSERT_NE(std::string::npos, at) << header;
    header.replace(at, wheel.size(), "<ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"None\">0</ChanNum>");
    CoreDataFolder::WriteText(path + "/header.xml", header);
    const std::map<std::string, std::string> before = Snapshot(path);
    const BatchRun run = RunBatch(folder, {"/input:" + measurement});
    EXPECT_NE(0, run.exitCode) << run.errors;
    EXPECT_NE(std::string::npos, folder.MainLogText("PROC").find("the stored files of " + path + " stay as they were"))
        << folder.MainLogText("PROC");
    ExpectUnchanged(before, Snapshot(path));
}
