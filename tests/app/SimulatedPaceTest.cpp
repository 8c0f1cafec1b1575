// The real program on the shipped data folder: the simulated trolley walks (0.5 to 1.5 m/s of track per
// second of measuring), the speed supervision says nothing, and the measurement's summary, read back through
// the loaders as the run command prints it, holds one stored step per 0.25 m of that track.
#include "support/RealCore.h"

#include "app/MeasurementSummary.h"

#include <chrono>
#include <thread>

using namespace realcore;

TEST(SimulatedPaceTest, TheShippedSimulationWalksAndIsStoredStepByStep)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.StartMeasurement();
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    gui.StopMeasurement();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    EXPECT_FALSE(gui.WasTold("speed")) << gui.NotificationText();

    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    const MeasurementSummary summary = MeasurementSummary::Read(folder.Root(), measurements[0]);
    // The last stored step starts at most one step before the track's end.
    const double track = summary.trackMetres + 0.25;
    EXPECT_GE(track / seconds, 0.5) << summary.Text();
    EXPECT_LE(track / seconds, 1.5) << summary.Text();
    EXPECT_EQ(summary.trackMetres, 0.25 * (summary.steps - 1)) << summary.Text();
    for (const auto& stream : summary.records)
        EXPECT_EQ(summary.steps, stream.second) << stream.first;
}

// A speed limit below the lowest speed the supervision can compute would stop every run after its first
// steps: the operator is warned when the measurement starts.
TEST(SimulatedPaceTest, ASpeedLimitBelowWhatTheSupervisionComputesIsWarnedOfAtStart)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<Constant Name=\"WarnSpeed\" Units=\"km/h\">5</Constant>",
                           "<Constant Name=\"WarnSpeed\" Units=\"km/h\">2.5</Constant>");
    folder.ReplaceInConfig("<Constant Name=\"OverSpeed\" Units=\"km/h\">7.2</Constant>",
                           "<Constant Name=\"OverSpeed\" Units=\"km/h\">3.6</Constant>");
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(std::chrono::seconds(1));
    EXPECT_TRUE(gui.WasTold("the speed limit is below the lowest speed the supervision computes"))
        << gui.NotificationText();
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}
