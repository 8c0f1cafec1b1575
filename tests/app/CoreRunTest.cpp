// The real program on the shipped data folder, every device simulated: the operator brings the hardware up,
// measures a moment, stops and quits; the core ends cleanly and leaves a measurement on disk.
#include "support/RealCore.h"

#include <Poco/File.h>

#include <chrono>
#include <thread>

using namespace realcore;

TEST(CoreRunTest, SimulatedMeasurementOnTheShippedDataFolder)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.StartMeasurement();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    gui.StopMeasurement();
    EXPECT_EQ(0, gui.Quit()) << core.Output();

    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    EXPECT_TRUE(Poco::File(measurements[0] + "/header.xml").exists());
}
