// The real program on the shipped data folder: the simulated trolley walks (0.5 to 1.5 m/s of track per
// second of the simulated card's own sampling, and never faster than the wall clock allows), the speed
// supervision says nothing, and the measurement's summary, read back through the loaders as the run command
// prints it, holds one stored step per 0.25 m of that track. The simulated card makes one sample per
// sampling period of its thread, so on a loaded machine it walks less track per second of the wall clock:
// its pace is measured in its own samples, which the steps store (GPSIndex counts them).
#include "support/RealCore.h"
#include "support/StoredChannels.h"

#include "app/MeasurementSummary.h"

#include <chrono>
#include <thread>

using namespace realcore;

namespace {

// The shipped configuration's sampling of the simulated card.
constexpr double kCardSamplingHz = 250.0;
// Enough steps that their track and the card's samples between them give a pace.
constexpr int kStepsForAPace = 3;
constexpr int kMeasurementAttempts = 5;

}  // namespace

TEST(SimulatedPaceTest, TheShippedSimulationWalksAndIsStoredStepByStep)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    // A machine too busy to let the card sample a few steps' worth in one measurement gets another one.
    std::string measurement;
    for (int attempt = 0; attempt < kMeasurementAttempts; ++attempt) {
        gui.StartMeasurement();
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        gui.StopMeasurement();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        measurement = folder.Measurements().back();
        const MeasurementSummary summary = MeasurementSummary::Read(folder.Root(), measurement);
        // The last stored step starts at most one step before the track's end.
        EXPECT_LE((summary.trackMetres + 0.25) / seconds, 1.5) << "faster than its sampling allows\n"
                                                               << summary.Text();
        if (summary.steps >= kStepsForAPace)
            break;
    }
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    EXPECT_FALSE(gui.WasTold("speed")) << gui.NotificationText();

    const MeasurementSummary summary = MeasurementSummary::Read(folder.Root(), measurement);
    ASSERT_GE(summary.steps, kStepsForAPace) << "the simulated trolley does not walk\n" << summary.Text();
    EXPECT_EQ(summary.trackMetres, 0.25 * (summary.steps - 1)) << summary.Text();
    for (const auto& stream : summary.records)
        EXPECT_EQ(summary.steps, stream.second) << stream.first;

    const std::vector<int64_t> cardSamples = StoredChannels(folder.Root(), measurement).Raw("GPSIndex");
    ASSERT_EQ(static_cast<size_t>(summary.steps), cardSamples.size());
    const double cardSeconds = static_cast<double>(cardSamples.back() - cardSamples.front()) / kCardSamplingHz;
    ASSERT_GT(cardSeconds, 0.0) << "the card's samples do not advance from step to step";
    const double pace = summary.trackMetres / cardSeconds;
    EXPECT_GE(pace, 0.5) << summary.Text();
    EXPECT_LE(pace, 1.5) << summary.Text();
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
