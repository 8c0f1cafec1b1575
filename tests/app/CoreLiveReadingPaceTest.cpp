// Two GUIs that read the whole live ring of a running measurement without pause, as fast as the core answers
// them, hold up neither the data thread nor the devices it depends on: the trolley makes its steps as fast
// while they read as while none reads (at least four fifths of it), no step is missed, no device sample is
// lost, and the measurement ends without an error. The windows with and without readers take turns, so that
// a machine whose load changes meets both alike.
#include "support/FastTrolley.h"
#include "support/GuiLink.h"
#include "support/LiveSteps.h"
#include "support/RealCore.h"
#include "support/ReplyParts.h"
#include "support/ServedRecords.h"
#include "support/StoredValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

constexpr int kWindowMs = 3000;
constexpr int kWindowPairs = 5;
constexpr double kLeastPaceWhileReading = 0.8;
// The ring holds 400 steps: the readers read it full.
constexpr int64_t kFullRing = 400;
// Both cameras' profiles as stored and as computed, and a one-value signal.
const std::vector<std::string> kRingSignals = {"pPowerProfileRight", "pPowerProfileLeft", "PowerProfileRight",
                                               "PowerProfileLeft", "ln"};

// Every held step of the ring's signals, asked for at once and asked on where a reply ended; the steps served.
int64_t ReadTheWholeRing(GuiLink& gui)
{
    pb::RequestBufferedSignalRanges held;
    for (const std::string& signal : kRingSignals)
        *held.add_signalkeys() = TrackSignalKey(signal);
    pb::ResponseBufferedSignalDataRanges ranges;
    if (!gui.Ask(pb::mc_RequestBufferedSignalRanges, held, pb::mc_ResponseBufferedSignalDataRanges, ranges))
        return 0;
    pb::RequestSignalData request = RequestOfHeldRanges(ranges);
    int64_t served = 0;
    for (int part = 0; part < 20 && request.signaldataranges_size() > 0; ++part) {
        pb::ResponseSignalData reply;
        if (!gui.Ask(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData, reply))
            return served;
        for (const pb::SignalData& data : reply.signaldata()) {
            ServedRecords records;
            AddServedRecords(data, records);
            served += static_cast<int64_t>(records.size());
        }
        pb::RequestSignalData rest;
        if (!AskOnWhereItEnded(request, reply, rest))
            break;
        request = rest;
    }
    return served;
}

struct Window {
    bool reading = false;
    double seconds = 0.0;
    int64_t steps = 0;
};

double Pace(const std::vector<Window>& windows, bool reading)
{
    double seconds = 0.0;
    int64_t steps = 0;
    for (const Window& window : windows)
        if (window.reading == reading) {
            seconds += window.seconds;
            steps += window.steps;
        }
    return seconds > 0.0 ? static_cast<double>(steps) / seconds : 0.0;
}

}  // namespace

TEST(CoreLiveReadingPaceTest, TwoGuisReadingTheWholeLiveRingHoldUpNoStepAndLoseNoSample)
{
    CoreDataFolder folder;
    RunFast(folder);
    std::vector<Window> windows;
    int64_t stepsMade = 0;
    int64_t stepsServed = 0;
    std::vector<std::string> faults;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator operatorGui(core);
        ASSERT_TRUE(operatorGui.IsConnected());
        operatorGui.HwUp();
        operatorGui.StartMeasurement();
        ASSERT_TRUE(operatorGui.WaitForStepRecords(kFullRing)) << "the ring was not filled";
        GuiLink first(operatorGui, "operator's GUI");
        GuiLink second(core, "second GUI");
        std::atomic<bool> secondReads{false};
        std::atomic<bool> done{false};
        std::atomic<int64_t> servedBySecond{0};
        std::thread secondReader([&] {
            while (!done.load() && second.IsLinked()) {
                if (secondReads.load())
                    servedBySecond += ReadTheWholeRing(second);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        for (int window = 0; window < 2 * kWindowPairs && first.IsLinked(); ++window) {
            Window measured;
            measured.reading = window % 2 == 1;
            secondReads = measured.reading;
            const int64_t before = NewestStep(first);
            const auto start = std::chrono::steady_clock::now();
            const auto end = start + std::chrono::milliseconds(kWindowMs);
            while (std::chrono::steady_clock::now() < end && first.IsLinked()) {
                if (measured.reading)
                    stepsServed += ReadTheWholeRing(first);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            secondReads = false;
            const int64_t after = NewestStep(first);
            measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            measured.steps = after - before;
            windows.push_back(measured);
        }
        done = true;
        secondReader.join();
        stepsServed += servedBySecond.load();
        stepsMade = NewestStep(first) + 1;
        faults = FaultsOf(first, second);
        EXPECT_EQ("Measuring", operatorGui.State()) << operatorGui.NotificationText();
        if (first.IsLinked()) {
            operatorGui.StopMeasurement();
            EXPECT_EQ(0, operatorGui.Quit()) << core.Output();
        }
        EXPECT_FALSE(operatorGui.WasTold("were lost")) << operatorGui.NotificationText();
        EXPECT_FALSE(operatorGui.WasTold("rror")) << operatorGui.NotificationText();
    }
    EXPECT_TRUE(faults.empty()) << FaultText(faults);
    const double quiet = Pace(windows, false);
    const double reading = Pace(windows, true);
    std::cout << "[ pace ] " << quiet << " steps/s with no reader, " << reading << " steps/s while two GUIs read ("
              << stepsServed << " steps served)" << std::endl;
    ASSERT_GT(quiet, 0.0);
    EXPECT_GE(reading, kLeastPaceWhileReading * quiet) << "the readers held the measurement up";
    EXPECT_GT(stepsServed, 4 * kFullRing) << "the GUIs read little of the ring";

    // Every step the run made is stored, one after the other, and the log names no step missed and no
    // sample lost.
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    const std::vector<ServedRecord> stored = StoredValues(measurements[0]).Records("ln");
    EXPECT_GE(static_cast<int64_t>(stored.size()), stepsMade);
    for (std::size_t step = 1; step < stored.size(); ++step) {
        ASSERT_FALSE(stored[step].values.empty() || stored[step - 1].values.empty()) << "step " << step;
        ASSERT_DOUBLE_EQ(0.25, stored[step].values[0] - stored[step - 1].values[0]) << "step " << step;
    }
    const std::string log = folder.MainLogText();
    EXPECT_EQ(std::string::npos, log.find("Domains missing")) << "a step was missed";
    EXPECT_EQ(std::string::npos, log.find("were given to newer samples")) << "device samples were lost";
}
