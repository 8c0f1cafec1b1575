// Two GUIs that read the whole live ring of a running measurement without pause, as fast as the core answers
// them, hold up neither the data thread nor the devices it depends on: the data thread stays as close behind
// the records the card and the cameras have delivered while they read as while none reads, no device sample
// is lost, no step is missed, and the measurement ends without an error. How far the data thread is behind
// is what the core tells a GUI of it ("ProcessingBacklog": the records each device had delivered beyond the
// newest step when the step was made, the most since the GUI asked last), not the simulated trolley's speed,
// which is the simulation threads' scheduling on a loaded machine and no concern of a real card's. The
// windows with and without readers take turns, so that a machine whose load changes meets both alike.
#include "support/FastTrolley.h"
#include "support/GuiLink.h"
#include "support/LiveSteps.h"
#include "support/RealCore.h"
#include "support/ReplyParts.h"
#include "support/ServedRecords.h"
#include "support/StoredValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

constexpr int kWindowMs = 3000;
constexpr int kWindowPairs = 5;
// The ring holds 400 steps: the readers read it full.
constexpr int64_t kFullRing = 400;
// Both cameras' profiles as stored and as computed, and a one-value signal.
const std::vector<std::string> kRingSignals = {"pPowerProfileRight", "pPowerProfileLeft", "PowerProfileRight",
                                               "PowerProfileLeft", "ln"};

// The fast trolley's card delivers a record each millisecond, each camera one each 10 ms.
const std::map<std::string, double> kRecordMs = {{"BRX01", 1.0}, {"VNX01", 10.0}, {"VNX02", 10.0}};
// While GUIs read, the data thread may fall behind the devices by as much again as without them, and a step's
// time besides (25 ms: a reader's turn on a processor the data thread waits for); more is a hold-up.
constexpr double kReadingBacklogFactor = 2.0;
constexpr double kReadingBacklogSlackMs = 25.0;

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

// The most records each device had delivered beyond a step since this link asked last, in milliseconds of
// the device's delivery; empty when the core did not answer.
std::map<std::string, double> MostBacklogMsSinceAsked(GuiLink& gui)
{
    pb::RequestCustomData request;
    request.add_keys("ProcessingBacklog");
    pb::ResponseCustomData reply;
    std::map<std::string, double> backlog;
    if (!gui.Ask(pb::mc_RequestCustomData, request, pb::mc_ResponseCustomData, reply) || reply.data_size() != 1)
        return backlog;
    // "<device> <now> <most since asked> <most of the run>; ..."
    std::istringstream text(reply.data(0).value());
    std::string entry;
    while (std::getline(text, entry, ';')) {
        std::istringstream fields(entry);
        std::string device;
        int now = 0;
        int mostSince = 0;
        if (fields >> device >> now >> mostSince && kRecordMs.count(device) == 1)
            backlog[device] = mostSince * kRecordMs.at(device);
    }
    return backlog;
}

// The most of each device over the windows with or without readers.
struct Backlogs {
    std::map<std::string, double> quietMs;
    std::map<std::string, double> readingMs;
};

void AddWindow(Backlogs& backlogs, bool reading, const std::map<std::string, double>& window)
{
    std::map<std::string, double>& most = reading ? backlogs.readingMs : backlogs.quietMs;
    for (const auto& [device, ms] : window)
        most[device] = std::max(most[device], ms);
}

std::string BacklogText(const std::map<std::string, double>& backlog)
{
    std::string text;
    for (const auto& [device, ms] : backlog)
        text += (text.empty() ? "" : ", ") + device + " " + std::to_string(static_cast<int>(ms)) + " ms";
    return text;
}

}  // namespace

TEST(CoreLiveReadingPaceTest, TwoGuisReadingTheWholeLiveRingHoldUpNoStepAndLoseNoSample)
{
    CoreDataFolder folder;
    RunFast(folder);
    Backlogs backlogs;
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
            const bool reading = window % 2 == 1;
            MostBacklogMsSinceAsked(first);  // what came before the window is not the window's
            secondReads = reading;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowMs);
            while (std::chrono::steady_clock::now() < end && first.IsLinked()) {
                if (reading)
                    stepsServed += ReadTheWholeRing(first);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            secondReads = false;
            const std::map<std::string, double> windowBacklog = MostBacklogMsSinceAsked(first);
            EXPECT_EQ(kRecordMs.size(), windowBacklog.size()) << "window " << window << ": the core told the "
                                                              << "backlog of " << BacklogText(windowBacklog);
            AddWindow(backlogs, reading, windowBacklog);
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
    std::cout << "[ backlog ] the data thread behind the devices at most: " << BacklogText(backlogs.quietMs)
              << " with no reader; " << BacklogText(backlogs.readingMs) << " while two GUIs read (" << stepsServed
              << " steps served)" << std::endl;
    for (const auto& [device, quietMs] : backlogs.quietMs)
        EXPECT_LE(backlogs.readingMs[device], kReadingBacklogFactor * quietMs + kReadingBacklogSlackMs)
            << device << ": the readers held the data thread up";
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
