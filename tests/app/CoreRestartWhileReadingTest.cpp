// Starting a measurement again while two GUIs read the whole live ring, on the real program: a start resets
// every device and domain ring, and a reset waits for the ring's readers to leave it. A second GUI reads all
// along on its own thread; the operator's GUI reads between its commands and while it waits for each state. Each
// start must reach Measuring, each stop HW up, and the core must keep answering both GUIs without an error: a
// reset that waited for readers while holding what they wait for would hang the start or a GUI.
#include "support/FastTrolley.h"
#include "support/GuiLink.h"
#include "support/RealCore.h"
#include "support/WholeRingReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

using namespace realcore;

namespace {

constexpr int kRestarts = 4;
// Each run reads its ring a while before it is stopped.
constexpr auto kReadingPerRun = std::chrono::milliseconds(1500);

// The operator's GUI reads the whole ring until the core is in the state; false when it is not within the time.
bool ReadUntilState(GuiOperator& gui, GuiLink& link, const std::string& wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuiOperator::kStateTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline && link.IsLinked()) {
        if (gui.State() == wanted)
            return true;
        if (ReadTheWholeRing(link) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(CoreRestartWhileReadingTest, StartsAgainWhileTwoGuisReadTheWholeRingReachMeasuring)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
    GuiLink first(gui, "operator's GUI");
    GuiLink second(core, "second GUI");
    std::atomic<bool> done{false};
    std::atomic<int64_t> servedBySecond{0};
    std::thread secondReader([&] {
        while (!done.load() && second.IsLinked()) {
            const int64_t served = ReadTheWholeRing(second);
            servedBySecond += served;
            if (served == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    int64_t servedByFirst = 0;
    for (int run = 0; run < kRestarts && first.IsLinked(); ++run) {
        EXPECT_TRUE(gui.WaitForAStepRecord()) << "run " << run << " made no step";
        const auto until = std::chrono::steady_clock::now() + kReadingPerRun;
        while (std::chrono::steady_clock::now() < until && first.IsLinked())
            servedByFirst += ReadTheWholeRing(first);
        gui.Accepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement(), "CommandStopMeasurement");
        ASSERT_TRUE(ReadUntilState(gui, first, "HWUp")) << "run " << run << " did not stop";
        gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
        ASSERT_TRUE(ReadUntilState(gui, first, "Measuring"))
            << "start " << run + 1 << " did not reach Measuring: " << gui.State() << "\n"
            << gui.NotificationText();
    }
    done = true;
    secondReader.join();
    EXPECT_TRUE(FaultsOf(first, second).empty()) << FaultText(FaultsOf(first, second));
    EXPECT_GT(servedByFirst, 0);
    EXPECT_GT(servedBySecond.load(), 0);
    EXPECT_EQ("Measuring", gui.State());
    EXPECT_FALSE(gui.WasTold("rror")) << gui.NotificationText();
    ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}
