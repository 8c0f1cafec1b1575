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
#include "support/ProcessingBacklog.h"
#include "support/RealCore.h"
#include "support/ReplyParts.h"
#include "support/ServedRecords.h"
#include "support/StoredValues.h"
#include "support/WholeRingReader.h"

#include <gtest/gtest.h>

#include <Poco/DirectoryIterator.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

constexpr int kWindowMs = 3000;
constexpr int kWindowPairs = 5;
// A whole ring's reply is made by a connection that yields to the data thread: on a machine busy beside the test
// (a sanitizer's build, every processor taken) one took over 30 s. The test measures the data thread, not the
// replies: each is awaited this long, and a link that still gets none is a fault.
constexpr int kWholeRingReplyS = 180;
// The simulated card slows with the machine's load, and so do the steps: filling the ring took over a minute there.
constexpr int kRingFilledWithinMs = 300000;
// The ring holds 400 steps: the readers read it full.
constexpr int64_t kFullRing = 400;

// While GUIs read, the data thread may fall behind the devices by as much again as without them, and eight
// steps' time besides (the readers' turns on few processors; a fifth of the card's ring); more is a hold-up.
// What counts of each kind of window is the middle one of its windows: a moment of load on a busy machine falls on
// one window, where readers that hold the data thread up hold it up in every window they read in.
constexpr double kReadingBacklogFactor = 2.0;
constexpr double kReadingBacklogSlackMs = 200.0;
// A ring's writers (a device thread, the data thread) may wait to hand their records over while GUIs read for
// twice as long a second as without them, and 20 ms a second besides; more is readers holding them up.
constexpr double kReadingWaitFactor = 2.0;
constexpr double kReadingWaitSlackMsPerSecond = 20.0;

// Over the windows with or without readers: the most each device's backlog reached, each window's most, and what
// each ring's writers waited in all.
struct Windows {
    RingFigures quiet;
    RingFigures reading;
    std::map<std::string, std::vector<double>> quietBacklogsMs;
    std::map<std::string, std::vector<double>> readingBacklogsMs;
    double quietSeconds = 0.0;
    double readingSeconds = 0.0;
};

// Each device's middle backlog of its windows (the upper of the two middle ones of an even count).
std::map<std::string, double> MiddleOf(std::map<std::string, std::vector<double>> backlogsMs)
{
    std::map<std::string, double> middle;
    for (auto& [device, ms] : backlogsMs) {
        std::sort(ms.begin(), ms.end());
        if (!ms.empty())
            middle[device] = ms[ms.size() / 2];
    }
    return middle;
}

std::map<std::string, double> PerSecond(const std::map<std::string, double>& ms, double seconds)
{
    std::map<std::string, double> rate;
    for (const auto& [ring, total] : ms)
        rate[ring] = seconds > 0.0 ? total / seconds : 0.0;
    return rate;
}

// The nice value of each of the core's threads, under the name the core gave it (/proc/<pid>/task/<tid>/comm);
// a thread that ended while they were read is left out.
std::multimap<std::string, int> ThreadNiceValues(pid_t core)
{
    std::multimap<std::string, int> threads;
    for (Poco::DirectoryIterator it("/proc/" + std::to_string(core) + "/task"), end; it != end; ++it) {
        std::string name = CoreDataFolder::ReadText(it.path().toString() + "/comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        const std::string stat = CoreDataFolder::ReadText(it.path().toString() + "/stat");
        // The fields after the name, which may hold blanks and parentheses, from the third on; the nice value is
        // the 19th.
        const std::size_t nameEnd = stat.rfind(')');
        if (name.empty() || nameEnd == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(nameEnd + 1));
        std::string field;
        int number = 2;
        while (number < 19 && fields >> field)
            ++number;
        if (number == 19)
            threads.emplace(name, std::stoi(field));
    }
    return threads;
}

}  // namespace

TEST(CoreLiveReadingPaceTest, TwoGuisReadingTheWholeLiveRingHoldUpNoStepAndLoseNoSample)
{
    CoreDataFolder folder;
    RunFast(folder);
    Windows windows;
    int64_t stepsMade = 0;
    int64_t stepsServed = 0;
    std::vector<std::string> faults;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator operatorGui(core);
        ASSERT_TRUE(operatorGui.IsConnected());
        operatorGui.HwUp();
        operatorGui.StartMeasurement();
        ASSERT_TRUE(operatorGui.WaitForStepRecords(kFullRing, kRingFilledWithinMs)) << "the ring was not filled";
        GuiLink first(operatorGui, "operator's GUI");
        GuiLink second(core, "second GUI");
        first.WaitAtMost(kWholeRingReplyS);
        second.WaitAtMost(kWholeRingReplyS);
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
            RingFiguresSinceAsked(first);  // what came before the window is not the window's
            const auto start = std::chrono::steady_clock::now();
            secondReads = reading;
            const auto end = start + std::chrono::milliseconds(kWindowMs);
            while (std::chrono::steady_clock::now() < end && first.IsLinked()) {
                if (reading)
                    stepsServed += ReadTheWholeRing(first);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            secondReads = false;
            const RingFigures figures = RingFiguresSinceAsked(first);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(FastTrolleyRecordMs().size(), figures.backlogMs.size())
                << "window " << window << ": the core told the backlog of " << MsText(figures.backlogMs);
            std::cout << "[ window " << window << " ] " << (reading ? "two GUIs reading" : "no reader")
                      << ", the data thread behind at most: " << MsText(figures.backlogMs)
                      << "; the rings' writers waited: " << MsText(figures.waitedMs) << std::endl;
            RingFigures& kept = reading ? windows.reading : windows.quiet;
            KeepTheMost(kept.backlogMs, figures.backlogMs);
            for (const auto& [device, ms] : figures.backlogMs)
                (reading ? windows.readingBacklogsMs : windows.quietBacklogsMs)[device].push_back(ms);
            AddUp(kept.waitedMs, figures.waitedMs);
            (reading ? windows.readingSeconds : windows.quietSeconds) += seconds;
        }
        // The GUIs' connections yield the processors to the data thread and the card's thread: theirs alone are
        // lowered, by ten from the core's own.
        // (No ASSERT here: the second reader is still to be joined.)
        const std::multimap<std::string, int> nice = ThreadNiceValues(core.Pid());
        EXPECT_EQ(1u, nice.count("Main")) << ::testing::PrintToString(nice);
        const int coreNice = nice.count("Main") == 1 ? nice.find("Main")->second : 0;
        int connections = 0;
        for (const auto& [thread, value] : nice)
            if (thread.rfind("GUI-", 0) == 0) {
                ++connections;
                EXPECT_EQ(std::max(coreNice, 10), value) << thread;
            }
        EXPECT_LE(2, connections) << "the two GUIs' connections are not among " << ::testing::PrintToString(nice);
        for (const char* thread : {"Data", "BRX01"}) {
            EXPECT_EQ(1u, nice.count(thread)) << ::testing::PrintToString(nice);
            if (nice.count(thread) == 1) {
                EXPECT_EQ(coreNice, nice.find(thread)->second) << thread;
            }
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
    const std::map<std::string, double> quietWaits = PerSecond(windows.quiet.waitedMs, windows.quietSeconds);
    const std::map<std::string, double> readingWaits = PerSecond(windows.reading.waitedMs, windows.readingSeconds);
    std::cout << "[ backlog ] the data thread behind the devices at most: " << MsText(windows.quiet.backlogMs)
              << " with no reader; " << MsText(windows.reading.backlogMs) << " while two GUIs read (" << stepsServed
              << " steps served)" << std::endl;
    std::cout << "[ waits ] the rings' writers waited a second: " << MsText(quietWaits) << " with no reader; "
              << MsText(readingWaits) << " while two GUIs read" << std::endl;
    std::map<std::string, double> readingBacklogs = MiddleOf(windows.readingBacklogsMs);
    const std::map<std::string, double> quietBacklogs = MiddleOf(windows.quietBacklogsMs);
    std::cout << "[ backlog ] in the middle window: " << MsText(quietBacklogs) << " with no reader; "
              << MsText(readingBacklogs) << " while two GUIs read" << std::endl;
    for (const auto& [device, quietMs] : quietBacklogs)
        EXPECT_LE(readingBacklogs[device], kReadingBacklogFactor * quietMs + kReadingBacklogSlackMs)
            << device << ": the readers held the data thread up";
    for (const auto& [ring, quietMs] : quietWaits)
        EXPECT_LE(readingWaits.count(ring) == 1 ? readingWaits.at(ring) : 0.0,
                  kReadingWaitFactor * quietMs + kReadingWaitSlackMsPerSecond)
            << ring << ": the readers held its writers up";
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
