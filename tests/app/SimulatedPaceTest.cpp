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

// Limits below the lowest speed the supervision can compute would stop every run after its first steps: the
// operator is warned when the measurement starts. The over-speed test runs only while the speed is above
// WarnSpeed, so an OverSpeed below that lowest speed alone stops nothing and is not warned of.
TEST(SimulatedPaceTest, OnlyLimitsThatStopEveryRunAreWarnedOfAtStart)
{
    struct Case {
        const char* legend;
        const char* warnSpeedKmh;
        const char* overSpeedKmh;
        bool warned;
    };
    const Case cases[] = {
        {"both limits below the lowest computable speed of 4.4 km/h", "2.5", "3.6", true},
        {"OverSpeed below it, WarnSpeed above it: only runs above 5 km/h stop", "5", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<Constant Name=\"WarnSpeed\" Units=\"km/h\">5</Constant>",
                               std::string("<Constant Name=\"WarnSpeed\" Units=\"km/h\">") + c.warnSpeedKmh +
                                   "</Constant>");
        folder.ReplaceInConfig("<Constant Name=\"OverSpeed\" Units=\"km/h\">7.2</Constant>",
                               std::string("<Constant Name=\"OverSpeed\" Units=\"km/h\">") + c.overSpeedKmh +
                                   "</Constant>");
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.MeasureFor(std::chrono::seconds(1));
        EXPECT_EQ(c.warned, gui.WasTold("the speed limit is below the lowest speed the supervision computes"))
            << gui.NotificationText();
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
}
