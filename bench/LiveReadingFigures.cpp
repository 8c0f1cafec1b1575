// The measurement core's data thread while two GUIs read the whole live ring at full speed, against the same
// run with no GUI reading, in windows that take turns: the wall time per step the trolley makes (the data
// thread keeps the simulated trolley's pace unless something holds it up), and the data thread's processor
// time per step. The fast simulated trolley (40 steps a second) is measured once its ring of 400 steps is
// full; each GUI asks for every held step of both cameras' profiles, stored and computed, and of ln, asks on
// where a reply ended, and asks again as soon as it has the last answer.
#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "CoreOperator.h"
#include "FigureReport.h"
#include "GuiLink.h"
#include "Median.h"
#include "ThreadUsage.h"
#include "support/CoreLauncher.h"
#include "support/ReplyParts.h"

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace pb = zav::protobuf;

namespace {

constexpr double kWaitSeconds = 60.0;
constexpr double kFullRingSteps = 400;
constexpr double kStepTimeTargetRatio = 1.25;
constexpr auto kWindow = std::chrono::seconds(5);
const std::vector<std::string> kRingSignals = {"pPowerProfileRight", "pPowerProfileLeft", "PowerProfileRight",
                                               "PowerProfileLeft", "ln"};

pb::SignalKey TrackKey(const std::string& signal)
{
    pb::SignalKey key;
    key.set_domain("TVK");
    key.set_signalid(signal);
    key.set_israwdata(false);
    return key;
}

// Every held step of the ring's signals, asked on where a reply ended; the SignalData values served, -1 when
// an answer did not come.
long long ReadTheWholeRing(CoreOperator& gui)
{
    pb::RequestBufferedSignalRanges held;
    for (const std::string& signal : kRingSignals)
        *held.add_signalkeys() = TrackKey(signal);
    pb::ResponseBufferedSignalDataRanges ranges;
    if (!gui.Ask(pb::mc_RequestBufferedSignalRanges, held, pb::mc_ResponseBufferedSignalDataRanges, ranges))
        return -1;
    pb::RequestSignalData request = realcore::RequestOfHeldRanges(ranges);
    long long served = 0;
    for (int part = 0; part < 20 && request.signaldataranges_size() > 0; ++part) {
        pb::ResponseSignalData reply;
        if (!gui.Ask(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData, reply))
            return -1;
        for (const pb::SignalData& data : reply.signaldata())
            served += data.yvalues_size() + data.yplots_size() + data.xyplots_size();
        pb::RequestSignalData rest;
        if (!realcore::AskOnWhereItEnded(request, reply, rest))
            break;
        request = rest;
    }
    return served;
}

struct Window {
    double seconds = 0.0;
    int64_t steps = 0;
    double dataSeconds = 0.0;
};

struct Windows {
    std::vector<double> quietStepSeconds;
    std::vector<double> readingStepSeconds;
    std::vector<double> quietDataSeconds;
    std::vector<double> readingDataSeconds;
    long long servedWhileReading = 0;
    double readingSeconds = 0.0;
};

bool PlayWindows(const CoreBenchSettings& settings, CoreOperator& gui, CoreOperator& secondGui, pid_t core,
                 Windows& windows)
{
    if (!gui.HwUp(kWaitSeconds) || !gui.StartMeasurement(kWaitSeconds) ||
        !gui.WaitForSteps(static_cast<int64_t>(kFullRingSteps), kWaitSeconds, 0.05))
        return false;
    // The second GUI reads on a thread of its own; the operator's GUI reads between its step counts.
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::atomic<long long> servedBySecond{0};
    std::atomic<bool> secondFailed{false};
    std::thread second([&] {
        while (!done.load()) {
            if (!reading.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const long long served = ReadTheWholeRing(secondGui);
            if (served < 0) {
                secondFailed = true;
                return;
            }
            servedBySecond += served;
        }
    });
    // The operator's GUI reads on a thread too, through the same link as its step counts: they come before and
    // after its reading.
    bool played = true;
    for (int run = 0; run <= settings.runs && played; ++run) {
        for (const bool withReaders : {false, true}) {
            Window window;
            std::atomic<bool> firstReading{false};
            std::atomic<long long> servedByFirst{0};
            std::thread first;
            if (withReaders) {
                first = std::thread([&] {
                    while (!firstReading.load())
                        std::this_thread::yield();
                    while (firstReading.load()) {
                        const long long served = ReadTheWholeRing(gui);
                        if (served < 0)
                            return;
                        servedByFirst += served;
                    }
                });
            }
            const ThreadUsage dataBefore = ThreadsUsage(core, "Data");
            const int64_t stepsBefore = gui.StepsMade();
            const auto start = std::chrono::steady_clock::now();
            reading = withReaders;
            firstReading = withReaders;
            std::this_thread::sleep_for(kWindow);
            reading = false;
            firstReading = false;
            if (first.joinable())
                first.join();
            window.steps = gui.StepsMade() - stepsBefore;
            window.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const ThreadUsage dataAfter = ThreadsUsage(core, "Data");
            window.dataSeconds = dataAfter.processorSeconds - dataBefore.processorSeconds;
            played = dataBefore.read && dataAfter.read && window.steps > 0 && !secondFailed.load();
            if (!played || run == 0)
                continue;
            const double stepSeconds = window.seconds / static_cast<double>(window.steps);
            const double dataPerStep = window.dataSeconds / static_cast<double>(window.steps);
            (withReaders ? windows.readingStepSeconds : windows.quietStepSeconds).push_back(stepSeconds);
            (withReaders ? windows.readingDataSeconds : windows.quietDataSeconds).push_back(dataPerStep);
            if (withReaders) {
                windows.servedWhileReading += servedByFirst.load();
                windows.readingSeconds += window.seconds;
            }
        }
    }
    done = true;
    second.join();
    windows.servedWhileReading += servedBySecond.load();
    return played && gui.StopMeasurement(kWaitSeconds);
}

}  // namespace

bool ReportLiveReading(const CoreBenchSettings& settings)
{
    BenchDataFolder folder(settings.shippedFolder);
    if (!folder.MakeTrolleyFast())
        return false;
    const std::string log = folder.Path("live-reading.log");
    realcore::CoreLauncher core(settings.core, "/meas", {"/appdata_path:" + folder.Root()}, folder.CoreEnvironment(),
                                log);
    GuiLink link;
    CoreOperator gui(link);
    GuiLink secondLink;
    CoreOperator secondGui(secondLink);
    Windows windows;
    const bool played = link.Connect(core.GuiAddress(), kWaitSeconds) &&
                        secondLink.Connect(core.GuiAddress(), kWaitSeconds) && gui.WaitFor("HWStandby", kWaitSeconds) &&
                        PlayWindows(settings, gui, secondGui, core.Pid(), windows);
    if (!gui.EndCore(core, played, "the live reading did not play", log, kWaitSeconds))
        return false;
    const double quiet = Median(windows.quietStepSeconds);
    const double reading = Median(windows.readingStepSeconds);
    ReportTimeRatio("data thread's step time, two GUIs reading the live ring at full speed", reading,
                    "no GUI reading", quiet, kStepTimeTargetRatio);
    ReportNote("data thread's processor time per step " + SecondsText(Median(windows.readingDataSeconds)) +
               " while they read, " + SecondsText(Median(windows.quietDataSeconds)) + " with none; " +
               std::to_string(static_cast<long long>(static_cast<double>(windows.servedWhileReading) /
                                                     std::max(windows.readingSeconds, 1e-9))) +
               " values a second served to the two; " + std::to_string(settings.runs) + " windows of each, " +
               std::to_string(kWindow.count()) + " s");
    return true;
}
