// A quit while a stored measurement is evaluated again. The GUI has no stop of a re-evaluation to send before
// its quit, and a service manager's SIGTERM does not wait for one: either stops the replay as the operator's stop
// does, and the core ends. A replay stopped before its end changes no stored file. A batch processor ended by a
// stop signal leaves the stored set whole as well. The real program on the shipped data folder, on a disk made
// slow so that the replay of a short measurement lasts seconds, as a long measurement's does.
#include "support/ReplayedMeasurement.h"
#include "support/StoredReadQuit.h"

#include <chrono>
#include <csignal>

using namespace realcore;

namespace {

constexpr int kWaitMs = 60000;
const char* const kReplayRuns = "SystemState::Changed (Recalculate)";

// The quit's wait for the start (20 s), the supervision's short wait for the data thread, and room for a busy
// machine; a core that waited for the start's reads would need minutes.
constexpr int kEndedBesideAHungStartMs = 40000;

class CoreReEvaluationQuitTest : public RecordedMeasurementTest {};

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
        CoreProcess core(folder, "/meas", SlowDisk());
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

        QuitAndExpectTheEnd(core, gui, test.stopSignal, GuiOperator::kExitTimeoutMs);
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

    CoreProcess batch(folder, "/proc", SlowDisk(), {"/input:" + measurement});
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
        CoreProcess core(folder, "/meas", SlowDisk(kHungReadMs));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        const pb::SuccessResponse accepted = ReEvaluate(gui, measurement);
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);

        QuitAndExpectTheEnd(core, gui, test.stopSignal, kEndedBesideAHungStartMs);
        EXPECT_NE(std::string::npos, core.Output().find(kQuitWithoutTheStoredRead)) << core.Output();
        EXPECT_EQ("", ListingChanges(before, StoredFilesBesideStaged(measurementFolder)))
            << "the start left behind changed a stored file";
    }
    ExpectReplayedAtTheSameStep(folder, measurementFolder);
}
