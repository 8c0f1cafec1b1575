// The real program asked to end by a signal in the middle of a measurement on the shipped data folder: a
// service manager's SIGTERM, a Ctrl-C's SIGINT, a closed terminal's SIGHUP. The core ends as its quit key
// ends it, after stopping the measurement: every step the GUI saw is in every data file (the steps still in
// the ring included), events.xml is a complete document, the archive is written, and the exit code is 0;
// every file ends at the same step, and the batch processor replays the measurement. A second signal during
// that stop changes nothing.
#include "support/RealCore.h"
#include "support/ReplayedMeasurement.h"
#include "support/StoredDataFiles.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Path.h>
#include <Poco/Zip/ZipArchive.h>

#include <pugixml.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

using namespace realcore;

namespace {

constexpr int kStepsToSee = 8;
constexpr int kWaitMs = 60000;
constexpr int kStopExitTimeoutMs = 60000;

// The fewest records of the data files that hold a record per step.
int FewestStepRecords(const std::string& measurement)
{
    const std::vector<std::string> files = DataFiles(measurement);
    EXPECT_GT(files.size(), 30u) << measurement;
    int fewest = -1;
    for (const std::string& file : files) {
        const int records = RecordsIn(file);
        EXPECT_GE(records, 0) << file;
        if (HoldsARecordPerStep(file) && (fewest < 0 || records < fewest))
            fewest = records;
    }
    return fewest;
}

// The newest step of the track position that the core offers its GUI, -1 while there is none.
int NewestStepSeen(GuiOperator& gui)
{
    pb::RequestBufferedSignalRanges request;
    pb::SignalKey* key = request.add_signalkeys();
    key->set_domain("TVK");
    key->set_signalid("ln");
    key->set_israwdata(false);
    const auto ranges = gui.Client().Ask<pb::ResponseBufferedSignalDataRanges>(
        pb::mc_RequestBufferedSignalRanges, request, pb::mc_ResponseBufferedSignalDataRanges);
    if (ranges.signaldataranges_size() != 1)
        return -1;
    return static_cast<int>(static_cast<int64_t>(ranges.signaldataranges(0).stopindex()));
}

// The archive beside the measurement holds every file of its folder, each whole.
void ExpectWholeArchive(const std::string& measurement)
{
    const Poco::Path folder(measurement);
    const std::string name = folder.getFileName();
    // The folder "TVK_<stamp>" is archived as "<stamp>.TVK".
    const std::string archivePath = folder.parent().toString() + name.substr(name.find('_') + 1) + ".TVK";
    std::ifstream stream(archivePath, std::ios::binary);
    ASSERT_TRUE(stream.good()) << "no archive " << archivePath;
    const Poco::Zip::ZipArchive archive(stream);
    int files = 0;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it) {
        ++files;
        const auto entry = archive.findHeader(name + "/" + it.name());
        ASSERT_NE(archive.headerEnd(), entry) << it.name() << " is not in " << archivePath;
        EXPECT_EQ(it->getSize(), entry->second.getUncompressedSize()) << it.name();
    }
    EXPECT_EQ(files, std::distance(archive.headerBegin(), archive.headerEnd()));
}

}  // namespace

TEST(CoreStopSignalTest, AStopSignalStopsTheMeasurementWithEveryStepAndQuits)
{
    struct Case {
        const char* legend;
        int first;
        int second;
    };
    const Case cases[] = {
        {"SIGTERM (a service manager), then SIGTERM again", SIGTERM, SIGTERM},
        {"SIGINT (Ctrl-C), then SIGTERM", SIGINT, SIGTERM},
        {"SIGHUP (the terminal closed), then SIGINT", SIGHUP, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CoreDataFolder folder;
        // Every file of the measurement goes into its archive.
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>1</ArchiveAll>");
        CoreProcess core(folder);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_NO_FATAL_FAILURE(gui.HwUp());
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        int newest = NewestStepSeen(gui);
        while (newest + 1 < kStepsToSee && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            newest = NewestStepSeen(gui);
        }
        const int stepsSeen = newest + 1;
        ASSERT_GE(stepsSeen, kStepsToSee) << "the measurement did not get that far";

        core.Kill(c.first);
        EXPECT_TRUE(core.WaitForOutput("CONSOLE: Stop signal", kWaitMs));
        core.Kill(c.second);
        const int exitCode = core.WaitForExit(kStopExitTimeoutMs);
        EXPECT_EQ(0, exitCode) << core.Output();
        if (exitCode == CoreProcess::kNotEnded)
            continue;

        const std::vector<std::string> measurements = folder.Measurements();
        ASSERT_EQ(1u, measurements.size());
        EXPECT_GE(FewestStepRecords(measurements[0]), stepsSeen) << "steps the GUI saw are missing from the files";
        pugi::xml_document events;
        EXPECT_TRUE(events.load_file((measurements[0] + "/events.xml").c_str()));
        EXPECT_TRUE(events.child("Events").child("EventList").child("Event"));
        ExpectWholeArchive(measurements[0]);
        ExpectReplayedAtTheSameStep(folder, measurements[0]);
    }
}
