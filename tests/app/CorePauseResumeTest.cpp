// The real program on the shipped data folder (simulated card, cameras and receiver): an operator pauses and
// resumes a running measurement twenty times in quick succession (a double press, a GUI that resumes within
// a second), at gaps drawn from a seeded random source, and then stops. The run never ends in an error, and
// every step it stored carries the profiles of both cameras, read back through the product's loader.
#include "support/RealCore.h"
#include "support/SeededRandom.h"
#include "support/StoredChannels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

const int kPauseResumePairs = 20;
// Gaps between the presses are drawn from 0 to this bound.
const std::size_t kLongestGapMs = 1000;
const auto kWalkBetweenPairs = std::chrono::milliseconds(1500);
// A resume or pause that the core refuses while the previous change is still under way is sent again, as a
// GUI does; within this bound it is accepted.
const int kAcceptBoundMs = 15000;

pb::CommandPauseMeasurement PauseCommand(bool pause)
{
    pb::CommandPauseMeasurement command;
    command.set_pause(pause);
    return command;
}

// Presses Pause (or Resume) until the core takes it; fails the test when it never does.
void Press(GuiOperator& gui, bool pause, int pair)
{
    const pb::SuccessResponse answer =
        gui.CommandUntilAccepted(pb::mc_CommandPauseMeasurement, PauseCommand(pause), kAcceptBoundMs);
    EXPECT_TRUE(answer.wasactionsuccessful()) << (pause ? "Pause" : "Resume") << " of pair " << pair << " refused";
}

void WaitFor(SeededRandom& random)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(random.Pick(kLongestGapMs + 1)));
}

}  // namespace

TEST(CorePauseResumeTest, QuickPausesAndResumesNeverEndTheRunAndEveryStepHasItsProfiles)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        gui.HwUp();
        gui.StartMeasurement();
        SeededRandom random(21);
        for (int pair = 0; pair < kPauseResumePairs && gui.Notifications().empty(); ++pair) {
            Press(gui, true, pair);
            WaitFor(random);
            Press(gui, false, pair);
            // The status shows the run as measuring while the resume is still completing: the trolley walks a
            // little between the pairs, so that there are steps after each resume to look at.
            EXPECT_TRUE(gui.WaitForState("Measuring", kAcceptBoundMs)) << "pair " << pair;
            std::this_thread::sleep_for(kWalkBetweenPairs);
            WaitFor(random);
        }
        // The last Resume completes, and the run is still measuring: it never went through Error.
        EXPECT_TRUE(gui.WaitForState("Measuring", kAcceptBoundMs)) << gui.NotificationText();
        const pb::SuccessResponse stop =
            gui.CommandUntilAccepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement(), kAcceptBoundMs);
        EXPECT_TRUE(stop.wasactionsuccessful()) << gui.NotificationText();
        EXPECT_TRUE(gui.WaitForState("HWUp"));
        EXPECT_TRUE(gui.Notifications().empty()) << gui.NotificationText();
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }

    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    StoredChannels stored(folder.Root(), measurements[0]);
    ASSERT_GT(stored.StepCount(), 0) << "the run stored no step to judge";
    // The simulated cameras stamp each profile with the card's count when they took it: a step holds
    // profiles taken no later than its own last card sample, and never older ones than the step before it.
    // They are taken after the step before it ended unless the camera lags (a busy machine holds its thread
    // back): then the step holds the camera's newest profile alone, which the distance resampler takes
    // without waiting. Most steps must hold profiles of their own.
    const std::vector<int64_t> cardCount = stored.Raw("lnr");
    for (const char* camera : {"IndexRight", "IndexLeft"}) {
        const std::vector<int64_t> index = stored.Raw(camera);
        int ownProfiles = 0;
        for (int step = 0; step < stored.StepCount(); ++step) {
            const int64_t before = step > 0 ? cardCount[step - 1] : 0;
            const int64_t profileBefore = step > 0 ? index[step - 1] : 0;
            EXPECT_TRUE(index[step] > 0 && index[step] >= profileBefore && index[step] <= cardCount[step])
                << camera << ": step " << step << " ends at card count " << cardCount[step] << " and the step "
                << "before it holds the profile taken at " << profileBefore << ", but this step holds the profile "
                << "taken at " << index[step];
            ownProfiles += index[step] > before ? 1 : 0;
        }
        EXPECT_GT(2 * ownProfiles, stored.StepCount()) << camera << ": too few steps hold profiles of their own";
    }
}
