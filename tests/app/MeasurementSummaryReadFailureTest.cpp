// The summary program reads a stored measurement through the core's loaders; a read of a file it needs that fails
// (a bad sector, a share that drops out, a process out of descriptors, permissions a user changed) ends it with 1,
// naming the file and the system's reason, as the core's replay does: never figures made from a file it could not
// read (a track of 0.00 m, a record count of -1, events that are not the measurement's), nor a failure that names
// neither file nor cause. An open that fails is such a read, whatever its error but a missing file.
#include "support/CommandOutput.h"
#include "support/PreloadedCore.h"
#include "support/RealCore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace realcore;

namespace {

CommandOutput RunSummary(const CoreDataFolder& folder, const std::string& measurement,
                         const std::map<std::string, std::string>& environment)
{
    std::string variables;
    for (const auto& setting : environment)
        variables += setting.first + "=" + ShellQuoted(setting.second) + " ";
    return RunCommand(variables + ShellQuoted(TVK_SUMMARY_BINARY) + " " + ShellQuoted(folder.Root()) + " " +
                      ShellQuoted(measurement));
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
