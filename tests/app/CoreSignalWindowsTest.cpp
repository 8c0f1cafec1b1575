// The real program on the shipped data folder, its simulated trolley made fast: a measurement of more steps
// than the main ring holds (400). The measurement core is asked random windows of its signals while it
// measures and after the stop, an evaluation core then opens the stored folder and is asked the same kind of
// windows, narrower and wider than the ring. Every answer's index is the step of its first value, it holds
// values of the steps it was asked for and of no others (the evaluation core of every one of them), and every
// value is what the folder's files store at that step. The range a core says it holds, also right after a
// window wider than its ring, is what it serves.
#include "support/FastTrolley.h"
#include "support/RealCore.h"
#include "support/SeededRandom.h"
#include "support/ServedRecords.h"
#include "support/StoredValues.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

constexpr int64_t kRingSteps = 400;
constexpr int64_t kSteps = 1100;
constexpr int kMeasureBoundMs = 240000;
// Windows of each kind a core is asked; half of them wider than the ring.
constexpr int kWindows = 40;
// The signals asked: a signal file's (ln, km) and a channel's made through its calibration (speed).
const std::vector<std::string> kSignals = {"ln", "km", "speed"};

// One window asked and what the core answered for it.
struct Window {
    std::string signal;
    int64_t start = 0;
    int64_t stop = 0;
    pb::SignalData answer;
    const char* when = "";
};

// The held range of each signal; binds the keys for the windows that follow.
std::map<std::string, std::pair<int64_t, int64_t>> HeldRanges(GuiOperator& gui)
{
    pb::RequestBufferedSignalRanges request;
    for (const std::string& signal : kSignals)
        *request.add_signalkeys() = TrackSignalKey(signal);
    const auto answer = gui.Client().Ask<pb::ResponseBufferedSignalDataRanges>(
        pb::mc_RequestBufferedSignalRanges, request, pb::mc_ResponseBufferedSignalDataRanges);
    std::map<std::string, std::pair<int64_t, int64_t>> held;
    for (const pb::SignalDataRange& range : answer.signaldataranges())
        held[range.signalkey().signalid()] = {static_cast<int64_t>(range.startindex()),
                                              static_cast<int64_t>(range.stopindex())};
    return held;
}

Window Ask(GuiOperator& gui, const std::string& signal, int64_t start, int64_t stop, const char* when)
{
    pb::RequestSignalData request;
    pb::SignalDataRange* range = request.add_signaldataranges();
    *range->mutable_signalkey() = TrackSignalKey(signal);
    range->set_startindex(static_cast<uint64_t>(start));
    range->set_stopindex(static_cast<uint64_t>(stop));
    const auto answer =
        gui.Client().Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData);
    Window window{signal, start, stop, {}, when};
    if (answer.signaldata_size() == 1)
        window.answer = answer.signaldata(0);
    return window;
}

// A random window around the steps [0, span): every second one wider than the ring.
Window AskRandom(GuiOperator& gui, SeededRandom& random, int64_t span, int number, const char* when)
{
    const std::string& signal = kSignals[random.Pick(kSignals.size())];
    const int64_t width = number % 2 == 0 ? 1 + static_cast<int64_t>(random.Pick(300))
                                          : kRingSteps + 1 + static_cast<int64_t>(random.Pick(1500));
    const int64_t start = static_cast<int64_t>(random.Pick(static_cast<std::size_t>(span)));
    return Ask(gui, signal, start, start + width - 1, when);
}

std::string Describe(const Window& window)
{
    return std::string(window.when) + " " + window.signal + " [" + std::to_string(window.start) + ", " +
           std::to_string(window.stop) + "] answered from " + std::to_string(window.answer.index()) + " with " +
           std::to_string(window.answer.yvalues_size()) + " values";
}

// Every value of the answer against the files at its step, and the answer within the window.
void CheckAgainstFiles(const Window& window, const std::map<std::string, std::vector<ServedRecord>>& files,
                       std::vector<std::string>& faults)
{
    const int64_t count = window.answer.yvalues_size();
    if (count == 0)
        return;
    const auto first = static_cast<int64_t>(window.answer.index());
    if (first < window.start || first + count - 1 > window.stop) {
        faults.push_back(Describe(window) + ": steps outside the window");
        return;
    }
    const std::vector<ServedRecord>& stored = files.at(window.signal);
    for (int64_t k = 0; k < count; ++k) {
        const auto step = static_cast<std::size_t>(first + k);
        const ServedRecord served{{window.answer.yvalues(static_cast<int>(k))}, ""};
        const ServedRecord none;
        const ServedRecord& file = step < stored.size() ? stored[step] : none;
        if (file.values.empty() || !SameRecord(served, file)) {
            faults.push_back(Describe(window) + ": step " + std::to_string(step) + " served " + RecordText(served) +
                             ", stored " + (file.values.empty() ? std::string("nothing") : RecordText(file)));
            return;
        }
    }
}

// The answer holds exactly the steps [from, to] (none when from > to).
void ExpectSteps(const Window& window, int64_t from, int64_t to, std::vector<std::string>& faults)
{
    const int64_t count = window.answer.yvalues_size();
    const bool right = from > to ? count == 0
                                 : static_cast<int64_t>(window.answer.index()) == from && count == to - from + 1;
    if (!right)
        faults.push_back(Describe(window) + ": expected steps " + std::to_string(from) + " to " + std::to_string(to));
}

// After a window wider than the ring the core says which steps it holds (none for a signal whose values the
// ring no longer holds); it serves them, and the ring holds no more than its size.
void ExpectHeldRangesServed(GuiOperator& gui, const char* when, std::vector<Window>& windows,
                            std::vector<std::string>& faults)
{
    const int64_t none = -1;
    for (const auto& held : HeldRanges(gui)) {
        const int64_t from = held.second.first;
        const int64_t to = held.second.second;
        if (from == none && to == none)
            continue;
        if (from < 0 || to < from || to - from + 1 > kRingSteps) {
            faults.push_back(std::string(when) + " " + held.first + ": held range [" + std::to_string(from) + ", " +
                             std::to_string(to) + "]");
            continue;
        }
        windows.push_back(Ask(gui, held.first, from, to, when));
        ExpectSteps(windows.back(), from, to, faults);
    }
}

}  // namespace

TEST(CoreSignalWindowsTest, EveryWindowIsAnsweredWithTheStoredValuesOfTheStepsItNames)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    std::vector<Window> windows;
    std::vector<std::string> faults;
    SeededRandom random;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        gui.HwUp();
        gui.StartMeasurement();
        // While the trolley walks: windows around the steps made so far, the ring moving under them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMeasureBoundMs);
        int64_t newest = -1;
        for (int number = 0; newest < kSteps - 1 && std::chrono::steady_clock::now() < deadline && core.IsRunning();
             ++number) {
            newest = std::max<int64_t>(newest, HeldRanges(gui)["ln"].second);
            if (newest >= 0 && number < kWindows)
                windows.push_back(AskRandom(gui, random, newest + 50, number, "measuring"));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_GE(newest, kSteps - 1) << "the run made too few steps; " << core.Output();
        gui.StopMeasurement();

        // After the stop the ring stands: a window is answered with the steps of it that the ring holds.
        const std::map<std::string, std::pair<int64_t, int64_t>> held = HeldRanges(gui);
        for (int number = 0; number < kWindows; ++number) {
            windows.push_back(AskRandom(gui, random, newest + 50, number, "stopped"));
            const Window& window = windows.back();
            const auto& range = held.at(window.signal);
            ExpectSteps(window, std::max(window.start, range.first), std::min(window.stop, range.second), faults);
        }
        windows.push_back(Ask(gui, "ln", 0, 100000, "stopped"));
        ExpectHeldRangesServed(gui, "stopped, after 0..100000", windows, faults);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = folder.Measurements()[0];
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        gui.OpenMeasurement(Poco::Path(measurement).getFileName());
        const auto info = gui.Client().Ask<pb::ResponseMeasurementInfo>(
            pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo);
        int64_t steps = 0;
        for (const pb::SignalInfo& signal : info.signalinfo())
            if (signal.signalkey().signalid() == "ln")
                steps = static_cast<int64_t>(signal.numberofsamples());
        ASSERT_GE(steps, kSteps);
        // Every step of a window is stored: all of them are served, and only them.
        for (int number = 0; number < kWindows * 3 / 2; ++number) {
            windows.push_back(AskRandom(gui, random, steps + 50, number, "evaluating"));
            const Window& window = windows.back();
            ExpectSteps(window, window.start, std::min(window.stop, steps - 1), faults);
        }
        for (const std::string& signal : kSignals) {
            windows.push_back(Ask(gui, signal, 0, steps - 1, "evaluating"));
            ExpectSteps(windows.back(), 0, steps - 1, faults);
        }
        ExpectHeldRangesServed(gui, "evaluating, after whole windows", windows, faults);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }

    const StoredValues stored(measurement);
    std::map<std::string, std::vector<ServedRecord>> files;
    for (const std::string& signal : kSignals) {
        files[signal] = stored.Records(signal);
        ASSERT_GE(static_cast<int64_t>(files[signal].size()), kSteps) << signal;
    }
    int64_t values = 0;
    for (const Window& window : windows) {
        values += window.answer.yvalues_size();
        CheckAgainstFiles(window, files, faults);
    }
    EXPECT_GT(values, kSteps * 10) << "the windows were answered with few values";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults in " << windows.size() << " windows, the first:\n"
                                << (faults.empty() ? "" : faults[0]) << "\n"
                                << (faults.size() > 1 ? faults[1] : "") << "\n"
                                << (faults.size() > 2 ? faults.back() : "");
}
