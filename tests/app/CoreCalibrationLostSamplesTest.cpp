// Card samples lost on the real calibration core: its data thread held between two of its passes (a preloaded
// library stops it at a sleep while a file exists) for longer than the card's ring lasts. Its steps, one a card
// sample, whose samples the card gave away hold samples taken after them, and the operator is told the stretch as a
// calibration has it: by card samples and time in the run, never in metres of a track it does not have.
#include "support/CalibrationGui.h"
#include "support/HeldThread.h"
#include "support/RealCore.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

using namespace realcore;

namespace {

// The card's ring holds 1024 samples, at least 4 s of the shipped card at 250 samples a second at its most.
const auto kHeldLongerThanTheRing = std::chrono::milliseconds(8000);
const int kToldWithinMs = 60000;
const std::string kStretchTold = "hold the values of card samples taken after them: their own samples were lost.";

}  // namespace

#ifdef TVK_HOLD_THREAD_AT_SLEEP
TEST(CoreCalibrationLostSamplesTest, AStretchOfStepsWhoseSamplesWereLostIsToldByItsCardSamplesAndTime)
{
    CoreDataFolder folder;
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    CoreProcess core(folder, "/calib", ThreadHeldWhile(kDataThreadName, holding, heldMark));
    CalibrationGui gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitFor("Idle"));
    ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));

    std::ofstream(holding).put('\n');
    ASSERT_TRUE(WaitUntilExists(heldMark, kToldWithinMs)) << "the data thread was never held";
    std::this_thread::sleep_for(kHeldLongerThanTheRing);
    Poco::File(holding).remove();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kToldWithinMs);
    while (!gui.WasTold(kStretchTold) && std::chrono::steady_clock::now() < deadline) {
        gui.Status();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(gui.WasTold(kStretchTold)) << core.Output();
    const std::regex inSamplesAndTime("The steps of the card samples [0-9]+ to [0-9]+ \\([0-9]+ steps?, "
                                      "[0-9]+\\.[0-9]{2} s to [0-9]+\\.[0-9]{2} s into the run\\) " +
                                      std::regex_replace(kStretchTold, std::regex("[.():]"), "\\$&"));
    for (const std::string& line : gui.Told()) {
        if (line.find(kStretchTold) != std::string::npos) {
            EXPECT_TRUE(std::regex_match(line, inSamplesAndTime)) << line;
        }
    }

    ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Idle"));
    EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
}
#endif
