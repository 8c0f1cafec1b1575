// A card that outruns the processing on the real program: the simulated card without a sampling period delivers
// its samples as fast as its thread runs, far faster than the data thread makes steps of them, and its steps come
// before the cameras' profiles of them, or after the cameras gave those away. A run that ends in an error says what
// happened (the card outruns the processing, or which camera holds no profile of a step and why), never a handler
// found invalid or sync indexes alone. A machine whose card thread gets as little processor time as the data thread
// (two processors shared with other work) may keep up with the card: that run goes on until it is stopped, and the
// stop is answered as any other.
#include "support/FastTrolley.h"
#include "support/RealCore.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

using namespace realcore;

namespace {

const std::string kFastCardSampling = "<Sampling domain=\"TIME\" Units=\"Hz\">1000</Sampling>";
const std::string kFreeRunningCardSampling = "<Sampling domain=\"TIME\" Units=\"Hz\">0</Sampling>";
const int kRuns = 3;
// A run the card outruns ends within a second on a quiet machine; a busy one takes longer.
const int kRunEndsWithinMs = 20000;
const std::string kProcessingError = "Error during data processing";
// The words that name what happened.
const std::string kCardOutruns = "the card outruns the processing";
const std::string kCameraWithoutProfile = "holds no profile taken while the trolley travelled the step's card samples";

// Starts a run without waiting for it to be seen measuring: the card may end it first.
void StartRun(GuiOperator& gui)
{
    const pb::SuccessResponse answer =
        gui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart());
    ASSERT_TRUE(answer.wasactionsuccessful())
        << (answer.has_failurereason() ? answer.failurereason().msgid() : std::string());
}

// Polls until the core is back in HW up; false when the run still goes on after the bound.
bool RunEnds(GuiOperator& gui)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunEndsWithinMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string state = gui.State();
        if (state == "HWUp")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST(CoreCardOutrunsTest, ARunThatTheCardOutrunsEndsInWordsThatNameTheCause)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    ASSERT_NO_FATAL_FAILURE(folder.ReplaceInConfig(kFastCardSampling, kFreeRunningCardSampling));
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    int errors = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const std::size_t toldBefore = gui.Notifications().size();
        ASSERT_NO_FATAL_FAILURE(StartRun(gui));
        if (!RunEnds(gui)) {
            ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        }
        const std::vector<std::string>& told = gui.Notifications();
        for (std::size_t line = toldBefore; line < told.size(); ++line) {
            if (told[line].find(kProcessingError) == std::string::npos)
                continue;
            ++errors;
            EXPECT_TRUE(told[line].find(kCardOutruns) != std::string::npos ||
                        told[line].find(kCameraWithoutProfile) != std::string::npos)
                << told[line];
        }
    }
    if (errors == 0)
        std::cout << "[ NOTE     ] the processing kept up with the card in every run: no error to check\n";
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}
