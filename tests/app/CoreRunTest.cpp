// The real program on the shipped data folder, every device simulated: the operator brings the hardware up,
// measures a moment, stops and quits; the core ends cleanly and leaves a measurement on disk.
#include "support/RealCore.h"

#include <Poco/File.h>


using namespace realcore;

TEST(CoreRunTest, SimulatedMeasurementOnTheShippedDataFolder)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(std::chrono::seconds(2), StepsOfAMoment(std::chrono::seconds(2)));
    EXPECT_EQ(0, gui.Quit()) << core.Output();

    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    EXPECT_TRUE(Poco::File(measurements[0] + "/header.xml").exists());
}
