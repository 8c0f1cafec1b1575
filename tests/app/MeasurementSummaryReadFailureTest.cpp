// The summary program reads a stored measurement through the core's loaders; a read of a file it needs that fails
// (a bad sector, a share that drops out, a process out of descriptors, permissions a user changed) ends it with 1,
// naming the file and the system's reason, as the core's replay does: never figures made from a file it could not
// read (a track of 0.00 m, a record count of -1, events that are not the measurement's), nor a failure that names
// neither file nor cause. An open that fails is such a read, whatever its error but a missing file, and so is a
// FIFO or a directory under a stored file's name, which the summary never waits on.
#include "support/BatchRun.h"
#include "support/PreloadedCore.h"
#include "support/RealCore.h"
#include "support/SummaryRun.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>

using namespace realcore;

namespace {

enum class Unopenable { Directory, Fifo, GoneAtItsOpen };

// Makes the stored file one that is there and cannot be opened: a directory or a FIFO in its place, or (the
// preload's part) a file whose open fails with ENOENT after a look at it found it. The preload's settings.
std::map<std::string, std::string> MakeUnopenable(const std::string& path, Unopenable how)
{
    if (how == Unopenable::GoneAtItsOpen)
        return PreloadedInto(TVK_FAILING_READ, FailingOpenOf(Poco::Path(path).getFileName(), path, "1", "ENOENT"));
    Poco::File(path).remove();
    if (how == Unopenable::Directory)
        Poco::File(path).createDirectories();
    else
        EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600)) << path;
    return {};
}

}  // namespace

TEST(MeasurementSummaryReadFailureTest, AReadOrOpenThatFailsEndsTheSummaryWithTheFileAndTheCause)
{
    CoreDataFolder folder;
    const std::string measurement = RecordMeasurement(folder, std::chrono::seconds(2));
    ASSERT_FALSE(measurement.empty());
    const CommandOutput whole = RunSummary(folder, measurement, {});
    ASSERT_EQ(0, whole.exitCode) << whole.text;

    const std::string ioError = ": Input/output error";
    const std::string endedEarly = ": the reads ended after ";
    const std::string configuration = folder.ConfigPath("postprocess");
    // A data file's reads: its head, then its records; events.xml and cfg_zav.xml are read whole. cfg_zav.xml is
    // opened twice: first to see that the data folder has it, then to load it.
    const struct {
        const char* legend;
        std::string path;
        const char* call;  // the number of the read or open that fails
        const char* failure;  // "open", "short", or a read that fails
        const char* error;
        std::string told;
    } cases[] = {
        {"the open of the track's signal file", measurement + "/Signal_ln.dat", "1", "open", "EIO", ioError},
        {"the track's signal file's head", measurement + "/Signal_ln.dat", "1", "", "EIO", ioError},
        {"the track's records", measurement + "/Signal_ln.dat", "2", "", "EIO", ioError},
        {"the track's records come back short", measurement + "/Signal_ln.dat", "2", "short", "EIO", endedEarly},
        {"the open of a channel file", measurement + "/Channel_TVK_BRX01_irc_000.dat", "1", "open", "EMFILE",
         ": Too many open files"},
        {"a channel's records", measurement + "/Channel_TVK_BRX01_irc_000.dat", "2", "", "EIO", ioError},
        {"the open of events.xml", measurement + "/events.xml", "1", "open", "EACCES", ": Permission denied"},
        {"events.xml", measurement + "/events.xml", "1", "", "EIO", ioError},
        {"events.xml comes back short", measurement + "/events.xml", "1", "short", "EIO", endedEarly},
        {"the first open of the configuration", configuration, "1", "open", "EIO", ioError},
        {"the open that loads the configuration", configuration, "2", "open", "EIO", ioError},
        {"the configuration", configuration, "1", "", "EIO", ioError},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const std::string file = test.path.substr(test.path.rfind('/') + 1);
        std::map<std::string, std::string> failing = FailingReadOf(file, test.path, test.call, test.failure);
        failing["TVK_TEST_FAIL_READ_ERROR"] = test.error;
        const CommandOutput run = RunSummary(folder, measurement, PreloadedInto(TVK_FAILING_READ, failing));
        EXPECT_EQ(1, run.exitCode) << run.text;
        EXPECT_NE(std::string::npos, run.text.find(test.path + test.told)) << run.text;
        EXPECT_EQ(std::string::npos, run.text.find("track ")) << "figures of a measurement not read:\n" << run.text;
        for (const char* damage : {"corrupted", "damaged", "cut short"})
            EXPECT_EQ(std::string::npos, run.text.find(damage)) << "a failed read told as damage:\n" << run.text;
    }
}

TEST(MeasurementSummaryReadFailureTest, AStoredFileThatIsThereAndCannotBeOpenedEndsTheSummaryWithTheFileAndTheCause)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder, std::chrono::seconds(2))).getFileName();
    ASSERT_FALSE(measurement.empty());
    const struct {
        Unopenable how;
        const char* legend;
        std::string told;  // after the file's path, or before it ("open ") where it ends in a space
    } failures[] = {
        {Unopenable::Directory, "a directory", " is a directory, not a regular file"},
        {Unopenable::Fifo, "a FIFO", " is a FIFO, not a regular file"},
        {Unopenable::GoneAtItsOpen, "an open that fails with ENOENT after its stat", "open "},
    };
    int number = 0;
    for (const char* file : {"Signal_ln.dat", "Signal_PowerGauge.dat", "Channel_TVK_BRX01_irc_000.dat",
                             "Channel_TVK_BRX01_ad_006.dat", "events.xml"})
        for (const auto& failure : failures) {
            SCOPED_TRACE(std::string(file) + " is " + failure.legend);
            const std::string copy = CopyOf(folder, measurement, "_" + std::to_string(++number));
            const std::string path = folder.Path("data/" + copy + "/" + file);
            const CommandOutput run = RunSummary(folder, copy, MakeUnopenable(path, failure.how));
            EXPECT_EQ(1, run.exitCode) << run.text;
            const std::string told = failure.told == "open " ? "open " + path + ": No such file or directory"
                                                             : path + failure.told;
            EXPECT_NE(std::string::npos, run.text.find(told)) << run.text;
            EXPECT_EQ(std::string::npos, run.text.find("track ")) << "figures of a measurement not read:\n" << run.text;
        }
}

// A look at a stored file (stat) that fails after the look of the open found it: the file may be there, and the
// summary either ends naming the file and the reason or gives what it gives of the whole measurement, never a list
// without the file's line or without its NaN count. Each look of the file in turn fails.
TEST(MeasurementSummaryReadFailureTest, ALookThatFailsAfterAGoodOneEndsTheSummaryWithTheFileAndTheCause)
{
    CoreDataFolder folder;
    const std::string measurement = RecordMeasurement(folder, std::chrono::seconds(2));
    ASSERT_FALSE(measurement.empty());
    const CommandOutput whole = RunSummary(folder, measurement, {});
    ASSERT_EQ(0, whole.exitCode) << whole.text;
    // A signal with NaN figures, and a channel file, which has none.
    for (const char* file : {"Signal_ln.dat", "Channel_TVK_BRX01_irc_000.dat"}) {
        const std::string path = measurement + "/" + file;
        for (int look = 1; look <= 4; ++look) {
            SCOPED_TRACE(std::string(file) + ", look " + std::to_string(look) + " fails");
            const std::map<std::string, std::string> failing = FailingReadOf(file, path, std::to_string(look), "stat");
            const CommandOutput run = RunSummary(folder, measurement, PreloadedInto(TVK_FAILING_READ, failing));
            // The first look after the open's, which found the file, is the one a summary must not pass over.
            if (look <= 2 || run.exitCode != 0) {
                EXPECT_EQ(1, run.exitCode) << run.text;
                EXPECT_NE(std::string::npos, run.text.find("stat " + path + ": Input/output error")) << run.text;
                EXPECT_EQ(std::string::npos, run.text.find("track ")) << "figures without the file:\n" << run.text;
            } else {
                EXPECT_EQ(whole.text, run.text);
            }
        }
    }
}

// Notes.txt whose read fails, comes back short or cannot be opened: the summary gives its figures, which the notes do
// not touch, tells on standard error what the evaluation core's open tells, naming the file and the cause, and ends
// with 1.
TEST(MeasurementSummaryReadFailureTest, NotesThatCannotBeReadAreToldAsTheOpenTellsThem)
{
    CoreDataFolder folder;
    const std::string measurement = RecordMeasurement(folder, std::chrono::seconds(2));
    ASSERT_FALSE(measurement.empty());
    const std::string notes = measurement + "/Notes.txt";
    CoreDataFolder::WriteText(notes, "the operator's notes of the measurement, long enough to cut");
    const CommandOutput whole = RunSummary(folder, measurement, {});
    ASSERT_EQ(0, whole.exitCode) << whole.text;
    const struct {
        const char* failure;  // "open", "short", or a read that fails
        const char* error;
        std::string told;
    } cases[] = {
        {"", "EIO", "read " + notes + ": Input/output error"},
        {"short", "EIO", "read " + notes + ": the reads ended after "},
        {"open", "EACCES", "open " + notes + ": Permission denied"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string("Notes.txt: ") + (*test.failure != '\0' ? test.failure : "read") + " " + test.error);
        std::map<std::string, std::string> failing = FailingReadOf("Notes.txt", notes, "1", test.failure);
        failing["TVK_TEST_FAIL_READ_ERROR"] = test.error;
        const CommandOutput run = RunSummary(folder, measurement, PreloadedInto(TVK_FAILING_READ, failing));
        EXPECT_EQ(1, run.exitCode) << run.text;
        EXPECT_NE(std::string::npos, run.text.find("The measurement's notes cannot be read.")) << run.text;
        EXPECT_NE(std::string::npos, run.text.find(test.told)) << run.text;
        EXPECT_EQ(0u, run.text.find(whole.text)) << "the figures of the whole measurement:\n" << run.text;
    }
}
