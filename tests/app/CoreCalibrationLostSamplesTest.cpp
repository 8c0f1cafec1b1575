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
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

using namespace realcore;

namespace {

// The card's ring holds 1024 samples, at least 4 s of the shipped card at 250 samples a second at its most; a loaded
// machine slows the simulated card, and a hold that lost nothing is made again twice as long.
const auto kFirstHold = std::chrono::milliseconds(8000);
const auto kLongestHold = std::chrono::milliseconds(64000);
// A loss is logged once the data thread runs again; on a busy machine that takes a while.
const int kLossLoggedWithinMs = 15000;
const int kToldWithinMs = 60000;
const std::string kLossLogged = "were given to newer samples before they were read";
const std::string kStretchTold = "hold the values of card samples taken after them: their own samples were lost.";

// Holds the core's data thread for that long, then lets it run; true once the log shows that card samples were lost.
bool HoldAndLose(const CoreDataFolder& folder, std::chrono::milliseconds time)
{
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    std::remove(heldMark.c_str());
    std::ofstream(holding).put('\n');
    const bool held = WaitUntilExists(heldMark, kToldWithinMs);
    std::this_thread::sleep_for(time);
    Poco::File(holding).remove();
    if (!held)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLossLoggedWithinMs);
    while (folder.MainLogText("CALIB").find(kLossLogged) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace

#ifdef TVK_HOLD_THREAD_AT_SLEEP
TEST(CoreCalibrationLostSamplesTest, AStretchOfStepsWhoseSamplesWereLostIsToldByItsCardSamplesAndTime)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib",
                     ThreadHeldWhile(kDataThreadName, folder.Path("hold-the-data-thread"), folder.Path("data-thread-held")));
    CalibrationGui gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitFor("Idle"));
    ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));

    bool lost = false;
    for (auto time = kFirstHold; !lost && time <= kLongestHold; time *= 2)
        lost = HoldAndLose(folder, time);
    ASSERT_TRUE(lost) << "no card sample was lost while the data thread was held";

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
