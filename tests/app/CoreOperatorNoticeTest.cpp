// The real program tells the operator why a run ended: the notifications of a failed start or of a failure
// during the measurement reach every connected GUI, also one that asks only after the core has already
// returned to HW up. A full disk (a file-size limit on the core) ends the start or the measurement with a
// reason, the core keeps answering, and what was written opens in the evaluation core.
#include "support/RealCore.h"

#include <Poco/Path.h>

#include <chrono>
#include <thread>

using namespace realcore;

namespace {

// File-size limits of the core's files: smaller than header.xml; room for header.xml, the data files' heads
// and a second of records.
const long long kFullDiskAtStartBytes = 4000;
const long long kFullDiskDuringRunBytes = 19000;
// A failed run tells its reason and returns to HW up within this bound.
const int kReportBoundMs = 15000;
// A run that ended in an error has told why by the time it is back in HW up; this covers the status poll.
const int kToldAfterHwUpMs = 2000;
// The longest measurement that must fill the limit even on a busy machine.
const int kLongestFillingRunSeconds = 16;

// Waits until the core told why the run ended (in a notification it had not reported before) and came back
// to HW up.
void WaitUntilToldAndBackInHwUp(GuiOperator& gui, const std::string& reason, std::size_t toldBefore)
{
    EXPECT_TRUE(gui.WaitUntilTold(reason, kReportBoundMs, toldBefore)) << gui.NotificationText();
    ASSERT_TRUE(gui.WaitForState("HWUp", kReportBoundMs));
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
    WaitUntilToldAndBackInHwUp(gui, "Not enough disk space", 0);
    quietGui.Status();

    for (GuiOperator* told : {&gui, &quietGui}) {
        EXPECT_TRUE(told->WasTold("Error during start of measurement! Not enough disk space before MeasurementStart"))
            << told->NotificationText();
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

TEST(CoreOperatorNoticeTest, ADiskFullAtStartEndsTheStartWithAReasonAndTheCoreKeepsAnswering)
{
    CoreDataFolder folder;
    // Every file the core writes, its log too, stops growing at this size: a disk that is full when the
    // measurement starts.
    CoreProcess core(folder, "/meas", {}, {}, kFullDiskAtStartBytes);
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::size_t toldBefore = gui.Notifications().size();
        const pb::SuccessResponse start =
            gui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), kReportBoundMs);
        ASSERT_TRUE(start.wasactionsuccessful()) << "attempt " << attempt;
        WaitUntilToldAndBackInHwUp(gui, "Error during start of measurement!", toldBefore);
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

TEST(CoreOperatorNoticeTest, ADiskThatFillsDuringAMeasurementEndsItWithAReasonAndKeepsWhatWasWritten)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas", {}, {}, kFullDiskDuringRunBytes);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        // The records outgrow the limit when the measurement's steps are written. The simulated trolley
        // walks as fast as the machine lets its card thread run: on a busy machine a measurement of two
        // seconds may hold too few steps, and the operator measures longer.
        bool told = false;
        for (int seconds = 2; !told && seconds <= kLongestFillingRunSeconds; seconds *= 2) {
            const std::size_t toldBefore = gui.Notifications().size();
            gui.StartMeasurement();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            gui.Accepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement(), "CommandStopMeasurement");
            ASSERT_TRUE(gui.WaitForState("HWUp", kReportBoundMs));
            told = gui.WaitUntilTold("cannot write", kToldAfterHwUpMs, toldBefore);
        }
        EXPECT_TRUE(told) << gui.NotificationText();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    CoreProcess evaluation(folder, "/eval");
    GuiOperator reader(evaluation);
    ASSERT_TRUE(reader.IsConnected());
    ASSERT_TRUE(reader.WaitForState("HWStandby"));
    reader.OpenMeasurement(Poco::Path(folder.Measurements().back()).getFileName());
    EXPECT_EQ(0, reader.Quit()) << evaluation.Output();
}
