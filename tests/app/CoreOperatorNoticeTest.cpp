// The real program tells the operator why a run ended: the notifications of a failed start or of a failure
// during the measurement reach every connected GUI, also one that asks only after the core has already
// returned to HW up.
#include "support/RealCore.h"

#include <chrono>
#include <thread>

using namespace realcore;

namespace {

// Waits until the core left the measurement for an error and came back to HW up.
void WaitUntilBackInHwUp(GuiOperator& gui)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(gui.WaitForState("HWUp"));
}

}  // namespace

TEST(CoreOperatorNoticeTest, AStartRefusedForDiskSpaceReachesEveryConnectedGui)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<InitSpace Units=\"MB\">500</InitSpace>", "<InitSpace Units=\"MB\">900000000</InitSpace>");
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    GuiOperator quietGui(core);  // connected all along, asks only once the core is back in HW up
    ASSERT_TRUE(gui.IsConnected() && quietGui.IsConnected());
    gui.HwUp();
    gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
    WaitUntilBackInHwUp(gui);
    quietGui.Status();

    for (GuiOperator* told : {&gui, &quietGui}) {
        EXPECT_TRUE(told->WasTold("Error during start of measurement! Not enough disk space before MeasurementStart"))
            << told->NotificationText();
    }
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}
