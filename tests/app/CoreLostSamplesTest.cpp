// Device samples lost on the real program: when its data thread falls behind the card, the card's ring goes
// round under it and records are lost. Two resamplers read the card's ring (the distance and the point
// measurement one), and each may meet the same lost records; the operator is told once per device and run all
// the same, and told again in the next run. The data thread is made to fall behind by starving it: it gets the
// idle policy and is held on one processor on which the test keeps busy threads running for longer than the
// card's ring lasts at the fast trolley's pace. Busy threads alone, without the idle policy, leave it enough
// turns to keep up in most runs: no loss to count.
// What such a run stores: every step holds card samples, and a step whose count of the encoder is not its own
// lies in a stretch the operator was told.
#include "support/CardSampleWindows.h"
#include "support/FastTrolley.h"
#include "support/GuiLink.h"
#include "support/GuiRequests.h"
#include "support/HeldThread.h"
#include "support/LiveSteps.h"
#include "support/RealCore.h"
#include "support/StoredValues.h"
#include "support/ToldStretches.h"

#include <Poco/Format.h>

#include <future>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// The card's ring holds some 1024 records, about a second of the fast trolley's card.
const auto kStarvation = std::chrono::milliseconds(2500);
const int kSpinnersPerStarvation = 2;
// The longest starvation tried when shorter ones lost nothing.
const auto kLongestStarvation = std::chrono::milliseconds(20000);
// A loss is logged once the data thread runs again; on a busy machine that takes a while.
const int kLossLoggedWithinMs = 60000;
const int kLossLoggedSoonMs = 10000;
const std::string kLossLogged = "were given to newer samples before they were read";
// The resampler that makes the steps: a loss it logs took samples of steps.
const std::string kStepResampler = "TVKKmResampler";
const std::string kCardLossTold = "Samples of BRX01 were lost";
// A run that ends before its first step is started anew, at most this often.
const int kRunStartAttempts = 3;
// How long one look for the first step lasts before the test looks whether the run still goes on.
const int kStepLookMs = 1000;
// The fast trolley's encoder counts 1 cm, and a step is 25 cm long. A step's count is made of its samples: one of
// its own lies within a few counts of the first step's count and 25 a step.
const double kStepMetres = 0.25;
const double kEncoderCountsPerStep = 25.0;
const double kEncoderCountTolerance = 3.0;
// How often one run is starved: the stretch of the first is ended by steps of their own samples (a second of the
// fast trolley), the one of the last by the stop.
const int kStarvationsInARun = 2;
const int64_t kOwnStepsBetweenStarvations = 40;
// How many point measurements a test asks at most for one that the card does not lap on a loaded machine.
const int kWholeWindowAttempts = 5;

// The thread of the process with that name; 0 when it has none.
pid_t ThreadNamed(pid_t process, const std::string& name)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr)
        return 0;
    pid_t found = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string comm = CoreDataFolder::ReadText(tasks + "/" + entry->d_name + "/comm");
        while (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm == name) {
            found = static_cast<pid_t>(std::stol(entry->d_name));
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The thread gets the idle policy and is held on one of the test's processors while busy threads run there, so
// that it runs hardly at all for the time; then it may run where it ran before. "" when done, else what failed.
// Back to the normal policy when the test may set it (an unprivileged user may not leave the idle policy; the
// thread then runs whenever a processor is free, enough once the test's spinning ends).
std::string Starve(pid_t thread, std::chrono::milliseconds time)
{
    cpu_set_t own;
    CPU_ZERO(&own);
    if (::sched_getaffinity(0, sizeof own, &own) != 0)
        return "no affinity of the test";
    int processor = 0;
    while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &own))
        ++processor;
    cpu_set_t before;
    CPU_ZERO(&before);
    if (::sched_getaffinity(thread, sizeof before, &before) != 0)
        return "no affinity of the data thread";
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);

    std::atomic<bool> spin{true};
    std::atomic<int> spinning{0};
    std::vector<std::thread> spinners;
    for (int i = 0; i < kSpinnersPerStarvation; ++i)
        spinners.emplace_back([&] {
            ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
            ++spinning;
            while (spin.load(std::memory_order_relaxed)) {
            }
        });
    while (spinning.load() < kSpinnersPerStarvation)
        std::this_thread::yield();
    const sched_param idle{};
    std::string fault;
    if (::sched_setscheduler(thread, SCHED_IDLE, &idle) != 0)
        fault = "the data thread cannot be given the idle policy";
    else if (::sched_setaffinity(thread, sizeof one, &one) != 0)
        fault = "the data thread cannot be held on one processor";
    if (fault.empty())
        std::this_thread::sleep_for(time);
    ::sched_setaffinity(thread, sizeof before, &before);
    spin = false;
    for (std::thread& spinner : spinners)
        spinner.join();
    const sched_param normal{};
    ::sched_setscheduler(thread, SCHED_OTHER, &normal);
    return fault;
}

// How a run's data thread is starved: whose losses of card records it waits for ("" any resampler's), and how long
// the next starvation lasts: kStarvation at first, then the one that last lost records, so that a run starved
// again does not try the shorter ones anew.
struct Starvation {
    std::string resampler;
    std::chrono::milliseconds time = kStarvation;
};

// The losses the log holds, of the starvation's resampler.
std::size_t LossesIn(const std::string& log, const Starvation& starvation)
{
    std::size_t count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(kLossLogged) != std::string::npos &&
            (starvation.resampler.empty() || line.find(starvation.resampler + " - ") != std::string::npos))
            ++count;
    return count;
}

// Whether the log holds the record of the point measurement as made of samples that the card took after its window's
// first: the point-measurement resampler walks the card's ring on its own and can be lapped where the distance
// resampler is not.
bool TheCardLappedTheWindowOf(const std::string& log, const std::string& name)
{
    LappedRecord record;
    return LappedRecordOf(log, name, record) && record.Lapped();
}

std::size_t NoticesOf(const GuiOperator& gui, const std::string& part, std::size_t fromLine)
{
    std::size_t count = 0;
    const std::vector<std::string>& lines = gui.Notifications();
    for (std::size_t i = fromLine; i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos)
            ++count;
    return count;
}

// How often the operator was told of each device's lost samples, from the fromLine-th notification on.
std::map<std::string, int> LossNoticesByDevice(const GuiOperator& gui, std::size_t fromLine)
{
    std::map<std::string, int> told;
    const std::regex notice("^Samples of ([^ ]+) were lost");
    const std::vector<std::string>& lines = gui.Notifications();
    for (std::size_t i = fromLine; i < lines.size(); ++i) {
        std::smatch match;
        if (std::regex_search(lines[i], match, notice))
            ++told[match[1]];
    }
    return told;
}

// Whether the log holds more of the starvation's losses than lossesBefore, once it does or the wait ran out.
bool LossesLogged(const CoreDataFolder& folder, CoreProcess& core, GuiOperator& gui, const Starvation& starvation,
                  std::size_t lossesBefore, int withinMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
    while (LossesIn(folder.MainLogText(), starvation) <= lossesBefore && std::chrono::steady_clock::now() < deadline &&
           core.IsRunning()) {
        gui.Status();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return LossesIn(folder.MainLogText(), starvation) > lossesBefore;
}

// Starves the data thread until the log holds a loss of the starvation's more than before; whether it does then.
// The simulated card slows with the machine's load as well (it sleeps a period after each sample), so on a busy
// machine its ring lasts longer: each starvation lasts twice the one before, until one outlasts the ring.
bool StarveUntilLost(const CoreDataFolder& folder, CoreProcess& core, GuiOperator& gui, Starvation& starvation)
{
    const pid_t data = ThreadNamed(core.Pid(), kDataThreadName);
    EXPECT_NE(0, data) << "the core has no thread named " << kDataThreadName;
    if (data == 0)
        return false;
    // Counted anew: the run before may have logged a loss of its second resampler after it was counted.
    const std::size_t lossesBefore = LossesIn(folder.MainLogText(), starvation);
    for (; starvation.time <= kLongestStarvation; starvation.time *= 2) {
        const std::string fault = Starve(data, starvation.time);
        EXPECT_EQ("", fault);
        if (!fault.empty())
            return false;
        const bool last = starvation.time * 2 > kLongestStarvation;
        if (LossesLogged(folder, core, gui, starvation, lossesBefore, last ? kLossLoggedWithinMs : kLossLoggedSoonMs))
            return true;
    }
    starvation.time = kLongestStarvation;
    return false;
}

// Stops the run, unless the card's outrunning the processing ended it already, and waits for HW up.
void EndRun(GuiOperator& gui)
{
    if (gui.State() == "Measuring") {
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
    }
    ASSERT_TRUE(gui.WaitForState("HWUp"));
}

// Polls until the running measurement has made a step; false once the run is over without one, or after the
// time.
bool RunMakesAStep(GuiOperator& gui)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuiOperator::kStateTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (gui.WaitForAStepRecord(kStepLookMs))
            return true;
        if (gui.State() != "Measuring")
            return false;
    }
    return false;
}

// Starts a run that makes its first step; false when none did. On a heavily loaded machine the data thread may
// fall behind the card before the starvation begins, and a run whose steps the card's ring goes round under at
// every attempt ends in an error, at worst before its first step: such a run is over before the test could starve
// it, and a new one is started.
// toldBefore: the count of the notifications reported before the run that goes on (those of a run ended so
// included), which its own count leaves out.
bool StartARunThatSteps(GuiOperator& gui, std::size_t& toldBefore)
{
    for (int attempt = 1; attempt <= kRunStartAttempts; ++attempt) {
        LetNoticesArrive(gui);
        toldBefore = gui.Notifications().size();
        gui.StartMeasurement();
        if (::testing::Test::HasFatalFailure())
            return false;
        if (RunMakesAStep(gui))
            return true;
        if (!gui.WaitForState("HWUp"))
            return false;
    }
    ADD_FAILURE() << kRunStartAttempts << " runs ended before their first step:\n" << gui.NotificationText();
    return false;
}

// A run that the starvation ended in an error (a run before its first step included) was told why in the system's words (the card outruns the
// processing, where the card's ring went round under every attempt at a step), never as a handler found invalid.
void ExpectProcessingErrorsInTheSystemsWords(const GuiOperator& gui, std::size_t fromLine)
{
    const std::vector<std::string>& lines = gui.Notifications();
    for (std::size_t i = fromLine; i < lines.size(); ++i)
        if (lines[i].find("Error during data processing") != std::string::npos) {
            EXPECT_EQ(std::string::npos, lines[i].find("invalid data handler")) << lines[i];
        }
}

// One run with the data thread starved: the log shows records lost (else the count of notices would mean
// nothing), and the operator is told of the card's loss once, though both resamplers that read its ring meet it.
// A step whose records went while the thread was held in the middle of it is made again from samples clear of
// the card; where the card laps it each time the run ends with that error: the run is over either way once the
// core is back in HW up.
void StarvedRun(const CoreDataFolder& folder, CoreProcess& core, GuiOperator& gui, Starvation& starvation)
{
    std::size_t toldBefore = 0;
    ASSERT_TRUE(StartARunThatSteps(gui, toldBefore));
    ASSERT_TRUE(StarveUntilLost(folder, core, gui, starvation)) << "no record was lost while the data thread starved";
    ASSERT_TRUE(gui.WaitUntilTold(kCardLossTold, GuiOperator::kStateTimeoutMs, toldBefore)) << gui.NotificationText();
    LetNoticesArrive(gui);
    EXPECT_EQ(1u, NoticesOf(gui, kCardLossTold, toldBefore)) << gui.NotificationText();
    // The cameras' rings may go round as well: each device is told once a run at most.
    for (const auto& [device, told] : LossNoticesByDevice(gui, toldBefore))
        EXPECT_GE(1, told) << device << "\n" << gui.NotificationText();
    ASSERT_NO_FATAL_FAILURE(EndRun(gui));
}

// "step 17 (4.25 m) holds count 433, its own is 425" for the first few steps, then how many more.
std::string StepsText(const std::vector<std::string>& steps)
{
    const std::size_t shown = 10;
    std::string text;
    for (std::size_t i = 0; i < steps.size() && i < shown; ++i)
        text += "  " + steps[i] + "\n";
    if (steps.size() > shown)
        text += "  and " + std::to_string(steps.size() - shown) + " more\n";
    return text;
}

// The core on the fast trolley with the operator's GUI linked, the hardware up.
class CoreLostSamplesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RunFast(folder));
        ASSERT_NO_FATAL_FAILURE(Configure());
        core = std::make_unique<CoreProcess>(folder, "/meas");
        gui = std::make_unique<GuiOperator>(*core);
        ASSERT_TRUE(gui->IsConnected());
        ASSERT_NO_FATAL_FAILURE(gui->HwUp());
    }

    // What a test changes of the fast trolley's configuration before the core starts.
    virtual void Configure() {}

    CoreDataFolder folder;
    std::unique_ptr<CoreProcess> core;
    // Declared after the core: the GUI ends its link before the core is ended.
    std::unique_ptr<GuiOperator> gui;
};

// The speed supervision on: both limits at 72 km/h (20 m/s, 12.5 card samples a step), twice the fast trolley's
// 10 m/s (25 card samples a step).
class CoreLostSamplesSpeedTest : public CoreLostSamplesTest {
protected:
    void Configure() override
    {
        std::string text = folder.ReadConfig();
        std::string missing;
        for (const char* limit : {"WarnSpeed", "OverSpeed"})
            ASSERT_TRUE(SetMatchInConfig(text, std::string("<Constant Name=\"") + limit + "\" Units=\"km/h\">([^<]*)<",
                                         "72", missing))
                << missing;
        folder.WriteConfig(text);
    }
};

}  // namespace

TEST_F(CoreLostSamplesTest, TheOperatorIsToldOfLostCardSamplesOncePerRun)
{
    Starvation anyLoss;
    ASSERT_NO_FATAL_FAILURE(StarvedRun(folder, *core, *gui, anyLoss));
    // A new run starts with nothing lost: its first loss is told again, once.
    ASSERT_NO_FATAL_FAILURE(StarvedRun(folder, *core, *gui, anyLoss));
    ExpectProcessingErrorsInTheSystemsWords(*gui, 0);
    EXPECT_EQ(0, gui->QuitWhenAccepted()) << core->Output();
}

// A run starved twice, each time until records of steps are lost, with steps of their own samples between and the
// stop right after the second (its stretch is told at the stop): every stored step holds a card sample (a step of
// none stores count 0), and a step whose encoder count is off its own position holds the values of later samples,
// which the operator was told for its stretch, as the log was.
TEST_F(CoreLostSamplesTest, EveryStoredStepHoldsCardSamplesAndOneOffItsPositionLiesInAToldStretch)
{
    std::size_t toldBefore = 0;
    ASSERT_TRUE(StartARunThatSteps(*gui, toldBefore));
    GuiLink link(*gui, "operator");
    // The other resampler's loss alone may take no step's samples.
    Starvation stepLoss{kStepResampler};
    for (int round = 0; round < kStarvationsInARun && gui->State() == "Measuring"; ++round) {
        ASSERT_TRUE(StarveUntilLost(folder, *core, *gui, stepLoss))
            << "no record of a step was lost while the data thread starved";
        // Steps of their own samples end the stretch before the next starvation; a run the card outran has ended.
        // The last stretch is left to the stop to end.
        if (round + 1 == kStarvationsInARun)
            break;
        const int64_t newest = NewestStep(link);
        if (newest < 0 || !gui->WaitForStepRecords(newest + 1 + kOwnStepsBetweenStarvations))
            break;
    }
    ASSERT_NO_FATAL_FAILURE(EndRun(*gui));
    LetNoticesArrive(*gui);
    EXPECT_EQ(0, gui->QuitWhenAccepted()) << core->Output();

    const std::vector<ToldStretch> stretches = ToldStretches(*gui, toldBefore, kStepMetres);
    EXPECT_FALSE(stretches.empty()) << "records were lost, yet no stretch of steps was told:\n"
                                    << gui->NotificationText();
    const std::string log = folder.MainLogText();
    for (const ToldStretch& stretch : stretches)
        EXPECT_NE(std::string::npos, log.find("the steps " + stretch.words + " hold the card samples nearest after them"))
            << stretch.words << " is not in the log";

    ASSERT_FALSE(folder.Measurements().empty());
    const std::vector<double> counts = StoredEncoderCounts(folder.Measurements().back());
    ASSERT_FALSE(counts.empty()) << "no step stored";
    std::vector<std::string> withoutSample;
    std::vector<std::string> offAndUntold;
    for (std::size_t step = 0; step < counts.size(); ++step) {
        const double own = counts[0] + kEncoderCountsPerStep * static_cast<double>(step);
        const std::string text = Poco::format("step %z (%.2f m) holds count %.0f, its own is %.0f", step,
                                              kStepMetres * static_cast<double>(step), counts[step], own);
        if (counts[step] == 0.0)
            withoutSample.push_back(text);
        if (std::fabs(counts[step] - own) > kEncoderCountTolerance && !IsInATold(stretches, static_cast<long>(step)))
            offAndUntold.push_back(text);
    }
    EXPECT_TRUE(withoutSample.empty()) << withoutSample.size() << " of " << counts.size()
                                       << " steps hold no card sample:\n" << StepsText(withoutSample);
    EXPECT_TRUE(offAndUntold.empty()) << offAndUntold.size() << " of " << counts.size()
                                      << " steps are off their position outside every stretch told:\n"
                                      << StepsText(offAndUntold) << "told:\n" << gui->NotificationText();
}

// A point measurement asked for while the data thread starves, longer than the starvation that first lost records
// of a step: the card gives the samples of its window to newer ones before they are read. Its record is made of
// the nearest samples held after them, stored once, and the operator is told so by the text asked for with it; a
// later one, asked once the data thread caught up and taken while it kept up, holds its whole window and is not told
// of.
TEST_F(CoreLostSamplesTest, APointMeasurementWhoseWindowTheCardGaveAwayIsStoredAndToldByItsText)
{
    std::size_t toldBefore = 0;
    ASSERT_TRUE(StartARunThatSteps(*gui, toldBefore));
    Starvation stepLoss{kStepResampler};
    ASSERT_TRUE(StarveUntilLost(folder, *core, *gui, stepLoss)) << "no record was lost while the data thread starved";
    GuiLink link(*gui, "operator");
    const int64_t newest = NewestStep(link);
    ASSERT_GE(newest, 0);
    ASSERT_TRUE(gui->WaitForStepRecords(newest + 1 + kOwnStepsBetweenStarvations));

    // Twice the starvation that lapped the ring, begun before the request: the ring goes round at least once
    // more after the window's hundred samples were taken.
    const pid_t data = ThreadNamed(core->Pid(), kDataThreadName);
    ASSERT_NE(0, data);
    const std::size_t toldBeforeRequest = gui->Notifications().size();
    auto starved = std::async(std::launch::async, [&] { return Starve(data, stepLoss.time * 2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pb::SuccessResponse answer = InsertEvents(*gui, {TrackEvent("PointMeasurement", "pole 17")});
    EXPECT_EQ("", starved.get());
    ASSERT_TRUE(answer.wasactionsuccessful()) << answer.DebugString();

    const std::string told = "The point measurement \"pole 17\" holds the values of card samples taken after its "
                             "window: the samples of its window were lost.";
    EXPECT_TRUE(gui->WaitUntilTold(told, kLossLoggedWithinMs, toldBeforeRequest)) << gui->NotificationText();

    // The data thread caught up: a point measurement asked while it keeps up holds its whole window, and nothing is
    // told of it. On a loaded machine the card may lap the data thread again, or the point-measurement resampler
    // alone, and a point measurement whose window or position it gave away is told so, truly: the next one is asked
    // then.
    ASSERT_TRUE(gui->WaitForRecords("PointMeasurement", "pmln", 1));
    ASSERT_TRUE(gui->WaitForStepRecords(NewestStep(link) + 1 + kOwnStepsBetweenStarvations));
    const Starvation anyLoss;
    std::string whole;
    for (int asked = 2; asked <= kWholeWindowAttempts + 1 && whole.empty() && gui->State() == "Measuring"; ++asked) {
        const std::string name = "pole " + std::to_string(16 + asked);
        const std::size_t lossesBefore = LossesIn(folder.MainLogText(), anyLoss);
        const std::size_t toldBeforeWhole = gui->Notifications().size();
        const pb::SuccessResponse answered = InsertEvents(*gui, {TrackEvent("PointMeasurement", name)});
        ASSERT_TRUE(answered.wasactionsuccessful()) << answered.DebugString();
        ASSERT_TRUE(gui->WaitForRecords("PointMeasurement", "pmln", asked)) << gui->NotificationText();
        LetNoticesArrive(*gui);
        const std::string log = folder.MainLogText();
        if (LossesIn(log, anyLoss) > lossesBefore || TheCardLappedTheWindowOf(log, name))
            continue;
        whole = name;
        for (std::size_t i = toldBeforeWhole; i < gui->Notifications().size(); ++i)
            EXPECT_EQ(std::string::npos, gui->Notifications()[i].find("\"" + name + "\"")) << gui->Notifications()[i];
    }
    ASSERT_FALSE(whole.empty()) << "the card lapped the data thread at every point measurement asked:\n"
                                << gui->NotificationText();

    ASSERT_NO_FATAL_FAILURE(EndRun(*gui));
    EXPECT_EQ(0, gui->QuitWhenAccepted()) << core->Output();
    EXPECT_NE(std::string::npos, folder.MainLogText().find("the point measurement \"pole 17\" at "));
    EXPECT_EQ(std::string::npos, folder.MainLogText().find("the point measurement \"" + whole + "\" at "));
    ASSERT_FALSE(folder.Measurements().empty());
    const std::string events = CoreDataFolder::ReadText(folder.Measurements().back() + "/events.xml");
    const std::size_t stored = events.find("<Description>pole 17</Description>");
    EXPECT_NE(std::string::npos, stored) << events;
    EXPECT_EQ(std::string::npos, events.find("<Description>pole 17</Description>", stored + 1)) << events;
}

// The data thread held for as long as the card takes to pass more than half the speed supervision's 200 steps: the
// first sample read after the gap completes them all at once. The card took their samples at the trolley's pace all
// the same: the stretch is told, and the trolley is not told too fast nor the run stopped for it. A loaded machine
// slows the simulated card (and lets the starved thread read a little, cutting the gap into stretches): a hold
// whose stretches fall short of that is held again twice as long. A machine too slow for the data thread to catch
// up between holds (a sanitizer's build beside other tests) keeps the card lapping it, and the one stretch that
// grows meanwhile is told only at the stop: one stretch that long fills the window as well.
TEST_F(CoreLostSamplesSpeedTest, StepsWhoseSamplesTheCardGaveAwayAreNotTakenForSpeed)
{
    constexpr long kHalfTheSpeedWindow = 100;
    constexpr int kHolds = 3;
    std::size_t toldBefore = 0;
    ASSERT_TRUE(StartARunThatSteps(*gui, toldBefore));
    const pid_t data = ThreadNamed(core->Pid(), kDataThreadName);
    ASSERT_NE(0, data);
    GuiLink link(*gui, "operator");
    const Starvation stepLoss{kStepResampler};
    long mostLostInAHold = 0;
    std::chrono::milliseconds hold(8000);  // 320 steps at 40 a second
    for (int held = 1; held <= kHolds && mostLostInAHold < kHalfTheSpeedWindow; ++held, hold *= 2) {
        const std::size_t toldBeforeHold = gui->Notifications().size();
        const std::size_t lossesBefore = LossesIn(folder.MainLogText(), stepLoss);
        ASSERT_EQ("", Starve(data, hold));
        ASSERT_TRUE(LossesLogged(folder, *core, *gui, stepLoss, lossesBefore, kLossLoggedWithinMs));
        // A stretch is told once a step of its own samples follows it; steps of their own after the newest one
        // made by now end the hold's last stretch. A hold whose lost samples left every step some of its own tells
        // none.
        const int64_t newest = NewestStep(link);
        ASSERT_LE(0, newest);
        ASSERT_TRUE(gui->WaitForStepRecords(newest + 1 + kOwnStepsBetweenStarvations));
        LetNoticesArrive(*gui);
        long lostSteps = 0;
        for (const ToldStretch& stretch : ToldStretches(*gui, toldBeforeHold, kStepMetres))
            lostSteps += stretch.last - stretch.first + 1;
        mostLostInAHold = std::max(mostLostInAHold, lostSteps);
    }
    ASSERT_NO_FATAL_FAILURE(EndRun(*gui));
    LetNoticesArrive(*gui);
    for (const ToldStretch& stretch : ToldStretches(*gui, toldBefore, kStepMetres))
        mostLostInAHold = std::max(mostLostInAHold, stretch.last - stretch.first + 1);

    EXPECT_LE(kHalfTheSpeedWindow, mostLostInAHold) << "no hold filled the speed window:\n" << gui->NotificationText();
    EXPECT_EQ(0u, NoticesOf(*gui, "speed is too high", toldBefore)) << gui->NotificationText();
    EXPECT_EQ(std::string::npos, folder.MainLogText().find("Speed Over")) << "told too fast";
    EXPECT_EQ(0, gui->QuitWhenAccepted()) << core->Output();
}

#ifdef TVK_HOLD_THREAD_AT_SLEEP
// The data thread held at its first pass of a run, which found nothing to read, while the card takes samples for
// longer than its ring lasts: having read none of the run's card samples before, the data thread finds the run's
// first ones given to newer samples unread. The run's track still starts where the wheels stood at its first sample:
// every step outside the stretches told ends with its own last card sample, and the operator is told the lost samples
// and the stretch from the run's start, as for any other gap. The card's thread is held from its acknowledgement of
// Measure until the data thread is held, so that the data thread's first pass reads nothing; the card's sleeps, one a
// sample, tell when it has taken the samples of more than two rings.
TEST(CoreLostRunStartTest, ARunWhoseFirstSamplesTheCardGaveAwayStartsWhereItsFirstSampleWasTaken)
{
    // The card's thread yields after the Start it acknowledges, then after the Measure.
    const char* const kCardYieldAfterMeasure = "2";
    // Two rings and a half of the card.
    const int samplesWhileTheDataThreadIsHeld = 2500;
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    const std::string cardHolding = folder.Path("hold-the-card");
    const std::string cardHeldMark = folder.Path("card-held");
    const std::string sampledMark = folder.Path("card-sampled-past-its-ring");
    std::map<std::string, std::string> holds =
        TwoThreadsHeldWhile(kDataThreadName, holding, heldMark, kCardThreadName, cardHolding, cardHeldMark);
    SecondHoldAtYields(holds);
    MarkAtSleep(holds, kCardThreadName, samplesWhileTheDataThreadIsHeld, sampledMark);
    CoreProcess core(folder, "/meas", holds);
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    GuiLink link(gui, "operator");
    const std::size_t toldBefore = gui.Notifications().size();
    std::ofstream(cardHolding) << kCardYieldAfterMeasure;
    std::ofstream(holding).put('1');
    ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
    ASSERT_TRUE(WaitUntilExists(cardHeldMark, kLossLoggedWithinMs)) << "the card's thread was not held";
    ASSERT_TRUE(WaitUntilExists(heldMark, kLossLoggedWithinMs)) << "the data thread was not held";
    ASSERT_EQ(0, std::remove(cardHolding.c_str()));
    ASSERT_TRUE(WaitUntilExists(sampledMark, kLossLoggedWithinMs))
        << "the card took fewer than " << samplesWhileTheDataThreadIsHeld << " samples";
    ASSERT_EQ(0, std::remove(holding.c_str()));
    const int64_t caughtUp = NewestStep(link);
    ASSERT_TRUE(gui.WaitForStepRecords(std::max<int64_t>(caughtUp, 0) + 1 + kOwnStepsBetweenStarvations))
        << gui.NotificationText();
    ASSERT_NO_FATAL_FAILURE(EndRun(gui));
    LetNoticesArrive(gui);
    ASSERT_FALSE(folder.Measurements().empty());
    const std::vector<double> counts = StoredEncoderCounts(folder.Measurements().back());
    ASSERT_FALSE(counts.empty()) << "no step stored";
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();

    EXPECT_EQ(1u, NoticesOf(gui, kCardLossTold, toldBefore)) << gui.NotificationText();
    EXPECT_NE(std::string::npos, folder.MainLogText().find(" records of BRX01 [0 - ")) << "the loss from the first";
    const std::vector<ToldStretch> stretches = ToldStretches(gui, toldBefore, kStepMetres);
    ASSERT_FALSE(stretches.empty()) << gui.NotificationText();
    EXPECT_EQ(0, stretches.front().first) << stretches.front().words;
    std::vector<std::string> offAndUntold;
    int own = 0;
    for (std::size_t step = 0; step < counts.size(); ++step) {
        if (IsInATold(stretches, static_cast<long>(step)))
            continue;
        ++own;
        // A step's last sample is the one before the sample that completes it: the run's first lies at count 0.
        const double last = kEncoderCountsPerStep * static_cast<double>(step + 1) - 1.0;
        if (std::fabs(counts[step] - last) > kEncoderCountTolerance)
            offAndUntold.push_back(Poco::format("step %z (%.2f m) holds count %.0f, its own is %.0f", step,
                                                kStepMetres * static_cast<double>(step), counts[step], last));
    }
    EXPECT_GE(own, kOwnStepsBetweenStarvations);
    EXPECT_TRUE(offAndUntold.empty()) << offAndUntold.size() << " of " << counts.size()
                                      << " steps are off their position outside every stretch told:\n"
                                      << StepsText(offAndUntold) << "told:\n" << gui.NotificationText();
}
#endif
