// Devices that outrun the processing on the real program: the data thread is held between two of its passes while
// the card and the cameras go on, so that it falls behind them by a chosen time. The cameras, which make profiles
// twenty times as fast as the card makes samples, give the profiles of the steps still to be made to newer ones
// before the card's ring goes round: the run ends in an error that says what happened (which camera holds no
// profile of a step and why, or that the card outruns the processing), never a handler found invalid or sync
// indexes alone. Every run reaches that error, and the next run, in the same core, reaches it again.
#include "support/FastTrolley.h"
#include "support/RealCore.h"

#ifdef TVK_HOLD_THREAD_AT_SLEEP
#include "support/HeldThread.h"

#include <Poco/File.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

using namespace realcore;

namespace {

// The card makes 50 samples a second (a step of the fast trolley is 25 of them), so its ring of 1024 records holds
// some 20 seconds; each camera makes up to 1000 profiles a second, and its ring of as many records holds about one.
const std::string kCardConnection =
    "<ConnectionInfo Enabled=\"1\" DeviceType=\"BRX\" Name=\"BRX01\" Type=\"SIMULFUNC\"><Func>SIMULATION</Func>"
    "<Sampling domain=\"TIME\" Units=\"Hz\">50</Sampling></ConnectionInfo>";
std::string CameraConnection(const std::string& name)
{
    return "<ConnectionInfo Enabled=\"1\" DeviceType=\"VNX\" Name=\"" + name +
           "\" Type=\"SIMULFUNC\"><Func>SIMULATION</Func><Sampling domain=\"TIME\" Units=\"Hz\">1000</Sampling>"
           "</ConnectionInfo>";
}
// Held this long, the data thread is behind by several of the cameras' rings (a loaded machine that gives a camera
// a fifth of its pace included) and by a quarter of the card's.
const auto kHeld = std::chrono::milliseconds(5000);
const int kRuns = 3;
const int kHeldWithinMs = 20000;
// Once the data thread runs again, the run ends at the step it makes next.
const int kRunEndsWithinMs = 20000;
const std::string kProcessingError = "Error during data processing";
// The words that name what happened.
const std::string kCardOutruns = "the card outruns the processing";
const std::string kCameraWithoutProfile = "holds no profile taken while the trolley travelled the step's card samples";

// Polls until the core is back in HW up; false when the run still goes on after the bound.
bool RunEnds(GuiOperator& gui)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunEndsWithinMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (gui.State() == "HWUp")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST(CoreCardOutrunsTest, ARunWhoseDevicesOutrunTheProcessingEndsInWordsThatNameTheCause)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    ASSERT_NO_FATAL_FAILURE(folder.SetConnection("BRX01", kCardConnection));
    for (const char* camera : {"VNX01", "VNX02"})
        ASSERT_NO_FATAL_FAILURE(folder.SetConnection(camera, CameraConnection(camera)));
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    CoreProcess core(folder, "/meas", ThreadHeldWhile("Data", holding, heldMark));
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const std::size_t toldBefore = gui.Notifications().size();
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
        // The cameras held the profiles of the first step: what follows is the hold's doing.
        ASSERT_TRUE(gui.WaitForAStepRecord()) << gui.NotificationText();
        std::ofstream(holding).put('1');
        ASSERT_TRUE(WaitUntilExists(heldMark, kHeldWithinMs)) << "the data thread was not held";
        std::this_thread::sleep_for(kHeld);
        Poco::File(holding).remove();
        Poco::File(heldMark).remove();
        const bool ended = RunEnds(gui);
        if (!ended)
            gui.StopMeasurement();
        ASSERT_TRUE(ended) << "the run went on after the data thread fell behind:\n" << gui.NotificationText();
        ASSERT_TRUE(gui.WaitUntilTold(kProcessingError, kRunEndsWithinMs, toldBefore))
            << "the run ended without an error:\n"
            << gui.NotificationText();
        const std::vector<std::string>& told = gui.Notifications();
        for (std::size_t line = toldBefore; line < told.size(); ++line) {
            if (told[line].find(kProcessingError) == std::string::npos)
                continue;
            EXPECT_TRUE(told[line].find(kCardOutruns) != std::string::npos ||
                        told[line].find(kCameraWithoutProfile) != std::string::npos)
                << told[line];
        }
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}
#endif
