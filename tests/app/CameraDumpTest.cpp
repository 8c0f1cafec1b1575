// The real program's raw camera dump over a measurement with a pause: the dump goes on after Resume, so it
// holds the profiles from before the pause too.
#include "support/RealCore.h"

#include <Poco/File.h>

#include <chrono>
#include <thread>

using namespace realcore;

TEST(CameraDumpTest, APausedMeasurementsDumpHoldsTheProfilesFromBeforeThePause)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<DebugVNX>4</DebugVNX>", "<DebugVNX>4</DebugVNX>\n        <DumpVNX>1</DumpVNX>");
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.StartMeasurement();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    pb::CommandPauseMeasurement pause;
    pause.set_pause(true);
    gui.CommandUntilAccepted(pb::mc_CommandPauseMeasurement, pause);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(1u, folder.Measurements().size());
    const Poco::File dump(folder.Measurements()[0] + "/Channels_VNX01_dump.dat");
    ASSERT_TRUE(dump.exists());
    // Three seconds of profiles; a dump that started again at Resume would end with less than this.
    const Poco::File::FileSize beforeThePause = dump.getSize();
    ASSERT_GT(beforeThePause, 0u);

    pause.set_pause(false);
    gui.CommandUntilAccepted(pb::mc_CommandPauseMeasurement, pause);
    // The resumed run dumps on into the same file: its first profiles after the resume, however slowly a
    // busy machine brings them, before the stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Poco::File(dump.path()).getSize() <= beforeThePause && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The status shows a paused run as measuring: the stop is taken once the resume has completed.
    gui.CommandUntilAccepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement());
    ASSERT_TRUE(gui.WaitForState("HWUp"));
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    EXPECT_GT(dump.getSize(), beforeThePause);
}
