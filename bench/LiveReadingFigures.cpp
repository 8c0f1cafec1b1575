// The measurement core's data thread while two GUIs read the whole live ring at full speed, against the same
// run with no GUI reading, in windows that take turns: the wall time per step the trolley makes, the data
// thread's processor time per step, and how far the data thread fell behind the records the card and the
// cameras delivered (the core's custom data "ProcessingBacklog", the most of each window). The fast simulated
// trolley (40 steps a second) is measured once its ring of 400 steps is full; each GUI asks for every held step
// of both cameras' profiles, stored and computed, and of ln, asks on where a reply ended, and asks again as
// soon as it has the last answer.
//
// The step time is the simulated trolley's pace, which is the simulation threads' scheduling: the simulated
// card sleeps a sampling period after each sample, so any load on the processors (the readers' own threads,
// the benchmark's, other programs) slows it, and with fewer processors than busy threads it measures the
// scheduler more than the core. The figure therefore names the processors it had and the machine's load; the
// backlog is what tells whether the readers held the data thread up.
#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "CoreOperator.h"
#include "FigureReport.h"
#include "GuiLink.h"
#include "Median.h"
#include "ThreadUsage.h"
#include "support/CoreLauncher.h"
#include "support/ProcessingBacklog.h"
#include "support/ReplyParts.h"

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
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

// What the step time depends on: the processors this process may run on and the load average.
std::string MachineText()
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    const int count = ::sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : -1;
    std::string load;
    std::ifstream("/proc/loadavg") >> load;
    return std::to_string(count) + " processors, load average " + (load.empty() ? "unknown" : load);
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
    realcore::RingFigures quietRings;
    realcore::RingFigures readingRings;
    double quietSeconds = 0.0;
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
            realcore::RingFiguresSinceAsked(gui);  // what came before the window is not the window's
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
            const realcore::RingFigures rings = realcore::RingFiguresSinceAsked(gui);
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
            realcore::RingFigures& kept = withReaders ? windows.readingRings : windows.quietRings;
            realcore::KeepTheMost(kept.backlogMs, rings.backlogMs);
            realcore::AddUp(kept.waitedMs, rings.waitedMs);
            if (!withReaders)
                windows.quietSeconds += window.seconds;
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
    const std::string machineAtStart = MachineText();
    const bool played = link.Connect(core.GuiAddress(), kWaitSeconds) &&
                        secondLink.Connect(core.GuiAddress(), kWaitSeconds) && gui.WaitFor("HWStandby", kWaitSeconds) &&
                        PlayWindows(settings, gui, secondGui, core.Pid(), windows);
    if (!gui.EndCore(core, played, "the live reading did not play", log, kWaitSeconds))
        return false;
    const double quiet = Median(windows.quietStepSeconds);
    const double reading = Median(windows.readingStepSeconds);
    ReportTimeRatio("simulated trolley's step time (its threads' scheduling), two GUIs reading the live ring at "
                    "full speed",
                    reading, "no GUI reading", quiet, kStepTimeTargetRatio);
    ReportNote("measured on " + machineAtStart + " at the start, " + MachineText() +
               " at the end: the step time grows with the load and with fewer processors than busy threads");
    ReportNote("the data thread behind the devices at most " + realcore::MsText(windows.readingRings.backlogMs) +
               " while they read, " + realcore::MsText(windows.quietRings.backlogMs) + " with none");
    ReportNote("the rings' writers waited " + realcore::MsText(windows.readingRings.waitedMs) + " in " +
               SecondsText(windows.readingSeconds) + " while they read, " +
               realcore::MsText(windows.quietRings.waitedMs) + " in " + SecondsText(windows.quietSeconds) +
               " with none");
    ReportNote("data thread's processor time per step " + SecondsText(Median(windows.readingDataSeconds)) +
               " while they read, " + SecondsText(Median(windows.quietDataSeconds)) + " with none; " +
               std::to_string(static_cast<long long>(static_cast<double>(windows.servedWhileReading) /
                                                     std::max(windows.readingSeconds, 1e-9))) +
               " values a second served to the two; " + std::to_string(settings.runs) + " windows of each, " +
               std::to_string(kWindow.count()) + " s");
    return true;
}
