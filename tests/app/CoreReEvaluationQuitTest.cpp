// A quit while a stored measurement is evaluated again. The GUI has no stop of a re-evaluation to send before
// its quit, and a service manager's SIGTERM does not wait for one: either stops the replay as the operator's stop
// does, and the core ends. A replay stopped before its end changes no stored file. A batch processor ended by a
// stop signal leaves the stored set whole as well. The real program on the shipped data folder, on a disk made
// slow so that the replay of a short measurement lasts seconds, as a long measurement's does.
#include "support/FolderListing.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"
#include "support/ReplayedMeasurement.h"
#include "support/SlowDisk.h"

#include <Poco/Path.h>

#include <chrono>
#include <csignal>
#include <map>

using namespace realcore;

namespace {

constexpr int kWaitMs = 60000;
const char* const kReplayRuns = "SystemState::Changed (Recalculate)";

// The files of a measurement folder, each as it was written (size, time and content); the folder's own entry
// is left out, as a replay changes it by staging its files beside them.
FolderListing StoredFiles(const std::string& folder)
{
    FolderListing files = ListFolder(folder);
    files.erase(".");
    return files;
}

// The stored files without what a killed rewrite left staged beside them, which the next open or replay of the
// folder removes.
FolderListing StoredFilesBesideStaged(const std::string& folder)
{
    FolderListing files = StoredFiles(folder);
    for (auto it = files.begin(); it != files.end();) {
        const std::string& name = it->first;
        const bool staged = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
        it = staged ? files.erase(it) : std::next(it);
    }
    return files;
}

std::map<std::string, std::string> SlowDisk(const CoreDataFolder& folder, const std::string& measurement,
                                            int delayMs = 10)
{
    return SlowDiskUnder(folder.Path("data/" + measurement + "/"), delayMs);
}

// A disk that holds every read of the measurement folder longer than a quit waits for a re-evaluation's start.
constexpr int kHungReadMs = 30000;
// The quit's wait for the start (20 s), the supervision's short wait for the data thread, and room for a busy
// machine; a core that waited for the start's reads would need minutes.
constexpr int kEndedBesideAHungStartMs = 40000;
const char* const kQuitWithoutTheReplay = "the core quits without the replay";

// Each test acts on a measurement of a few seconds, recorded anew in a data folder of its own.
class CoreReEvaluationQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        measurement = Poco::Path(RecordMeasurement(folder, std::chrono::seconds(3))).getFileName();
        ASSERT_FALSE(measurement.empty());
        measurementFolder = folder.Path("data/" + measurement);
    }

    CoreDataFolder folder;
    std::string measurement;
    std::string measurementFolder;
};

}  // namespace

TEST_F(CoreReEvaluationQuitTest, AQuitDuringAReEvaluationStopsTheReplayChangingNothingAndEndsTheCore)
{
    const struct {
        const char* legend;
        bool fromHwUp;     // the re-evaluation returns to HW up, else to HW standby
        bool replayRuns;   // the quit comes once the replay runs, else right after the re-evaluation's accept
        int stopSignal;    // 0: the GUI's quit
    } cases[] = {
        {"the GUI's quit right after the accept, from HW standby", false, false, 0},
        {"the GUI's quit while the replay runs, from HW up", true, true, 0},
        {"SIGTERM right after the accept, from HW up", true, false, SIGTERM},
        {"SIGTERM while the replay runs, from HW standby", false, true, SIGTERM},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const FolderListing before = StoredFiles(measurementFolder);
        CoreProcess core(folder, "/meas", SlowDisk(folder, measurement));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        if (test.fromHwUp) {
            ASSERT_NO_FATAL_FAILURE(gui.HwUp());
        } else {
            ASSERT_TRUE(gui.WaitForState("HWStandby"));
        }
        const pb::SuccessResponse accepted = ReEvaluate(gui, measurement);
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        if (test.replayRuns) {
            ASSERT_TRUE(core.WaitForOutput(kReplayRuns, kWaitMs)) << core.Output();
        }

        if (test.stopSignal == 0) {
            const pb::SuccessResponse quit = gui.Command(pb::mc_CommandQuit, pb::CommandQuit());
            EXPECT_TRUE(quit.wasactionsuccessful()) << Reason(quit);
        } else {
            core.Kill(test.stopSignal);
        }
        const int exitCode = core.WaitForExit(GuiOperator::kExitTimeoutMs);
        EXPECT_EQ(0, exitCode) << core.Output();
        if (exitCode == CoreProcess::kNotEnded) {
            core.Kill();
            core.WaitForExit(GuiOperator::kExitTimeoutMs);
        }
        EXPECT_NE(std::string::npos, core.Output().find("the run did not reach its end: the stored files of"))
            << "the replay ran to its end before the quit";
        EXPECT_EQ("", ListingChanges(before, StoredFiles(measurementFolder))) << "the stopped replay changed the folder";
    }
    ExpectReplayedAtTheSameStep(folder, measurementFolder);
}

// The batch processor has no quit key: a stop signal ends it at once, with the signal's usual effect, at
// whatever moment of the replay. The rewrite is staged beside the stored files, so these stay whole.
TEST_F(CoreReEvaluationQuitTest, AStopSignalEndsABatchReplayLeavingTheStoredFilesWhole)
{
    const FolderListing before = StoredFiles(measurementFolder);

    CoreProcess batch(folder, "/proc", SlowDisk(folder, measurement), {"/input:" + measurement});
    ASSERT_TRUE(batch.WaitForOutput(kReplayRuns, kWaitMs)) << batch.Output();
    batch.Kill(SIGTERM);
    EXPECT_EQ(-SIGTERM, batch.WaitForExit(GuiOperator::kExitTimeoutMs)) << batch.Output();
    EXPECT_EQ("", ListingChanges(before, StoredFilesBesideStaged(measurementFolder)))
        << "the ended replay changed a stored file";
    ExpectReplayedAtTheSameStep(folder, measurementFolder);
}

// A re-evaluation's start reads the stored folder before the state machine takes a stop. On a disk that holds
// each read for 30 s (a hung network share) the GUI's quit and a stop signal wait for the start only as long as
// a quit waits for a replay's stop, and the core then ends without it: the start has changed no stored file.
TEST_F(CoreReEvaluationQuitTest, AQuitWhileTheReplayStartReadsAHungDiskEndsTheCoreWithinTheBound)
{
    const struct {
        const char* legend;
        int stopSignal;  // 0: the GUI's quit
    } cases[] = {
        {"the GUI's quit", 0},
        {"SIGTERM", SIGTERM},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const FolderListing before = StoredFiles(measurementFolder);
        CoreProcess core(folder, "/meas", SlowDisk(folder, measurement, kHungReadMs));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        const pb::SuccessResponse accepted = ReEvaluate(gui, measurement);
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);

        if (test.stopSignal == 0) {
            const pb::SuccessResponse quit = gui.Command(pb::mc_CommandQuit, pb::CommandQuit());
            EXPECT_TRUE(quit.wasactionsuccessful()) << Reason(quit);
        } else {
            core.Kill(test.stopSignal);
        }
        const int exitCode = core.WaitForExit(kEndedBesideAHungStartMs);
        EXPECT_EQ(0, exitCode) << core.Output();
        if (exitCode == CoreProcess::kNotEnded) {
            core.Kill();
            core.WaitForExit(GuiOperator::kExitTimeoutMs);
        }
        EXPECT_NE(std::string::npos, core.Output().find(kQuitWithoutTheReplay)) << core.Output();
        EXPECT_EQ("", ListingChanges(before, StoredFilesBesideStaged(measurementFolder)))
            << "the start left behind changed a stored file";
    }
    ExpectReplayedAtTheSameStep(folder, measurementFolder);
}
