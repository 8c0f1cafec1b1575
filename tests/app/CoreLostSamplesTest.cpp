// Device samples lost on the real program: when its data thread falls behind the card, the card's ring goes
// round under it and records are lost. Two resamplers read the card's ring (the distance and the point
// measurement one), and each may meet the same lost records; the operator is told once per device and run all
// the same, and told again in the next run. The data thread is made to fall behind by starving it: it gets the
// idle policy and is held on one processor on which the test keeps busy threads running for longer than the
// card's ring lasts at the fast trolley's pace. Busy threads alone, without the idle policy, leave it enough
// turns to keep up in most runs: no loss to count.
#include "support/FastTrolley.h"
#include "support/RealCore.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// The name the core gives its data thread, which reads the device rings and runs the savers.
const char* const kDataThreadName = "Data";
// The card's ring holds some 1024 records, about a second of the fast trolley's card.
const auto kStarvation = std::chrono::milliseconds(2500);
const int kSpinnersPerStarvation = 2;
// The longest starvation tried when shorter ones lost nothing.
const auto kLongestStarvation = std::chrono::milliseconds(20000);
// A loss is logged once the data thread runs again; on a busy machine that takes a while.
const int kLossLoggedWithinMs = 60000;
const int kLossLoggedSoonMs = 10000;
const std::string kLossLogged = "were given to newer samples before they were read";
const std::string kCardLossTold = "Samples of BRX01 were lost";
// A run that ends before its first step is started anew, at most this often.
const int kRunStartAttempts = 3;
// How long one look for the first step lasts before the test looks whether the run still goes on.
const int kStepLookMs = 1000;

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

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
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

// The losses the log holds once it holds more than lossesBefore, or the wait ran out.
std::size_t LossesLogged(const CoreDataFolder& folder, CoreProcess& core, GuiOperator& gui, std::size_t lossesBefore,
                         int withinMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
    std::size_t losses = Count(folder.MainLogText(), kLossLogged);
    while (losses <= lossesBefore && std::chrono::steady_clock::now() < deadline && core.IsRunning()) {
        gui.Status();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        losses = Count(folder.MainLogText(), kLossLogged);
    }
    return losses;
}

// Starves the data thread until the log holds more losses than lossesBefore; the losses logged then. The
// simulated card slows with the machine's load as well (it sleeps a period after each sample), so on a busy
// machine its ring lasts longer: each starvation lasts twice the one before, until one outlasts the ring.
std::size_t StarveUntilLost(const CoreDataFolder& folder, CoreProcess& core, GuiOperator& gui,
                            std::size_t lossesBefore)
{
    const pid_t data = ThreadNamed(core.Pid(), kDataThreadName);
    EXPECT_NE(0, data) << "the core has no thread named " << kDataThreadName;
    if (data == 0)
        return lossesBefore;
    std::size_t losses = lossesBefore;
    for (auto starvation = kStarvation; starvation <= kLongestStarvation && losses <= lossesBefore;
         starvation *= 2) {
        const std::string fault = Starve(data, starvation);
        EXPECT_EQ("", fault);
        if (!fault.empty())
            break;
        const bool last = starvation * 2 > kLongestStarvation;
        losses = LossesLogged(folder, core, gui, lossesBefore, last ? kLossLoggedWithinMs : kLossLoggedSoonMs);
    }
    return losses;
}

// Polls the status a while, so that a second notice, had the core sent one, has reached the operator.
void LetNoticesArrive(GuiOperator& gui)
{
    for (int poll = 0; poll < 10; ++poll) {
        gui.Status();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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
void StarvedRun(const CoreDataFolder& folder, CoreProcess& core, GuiOperator& gui, std::size_t& losses)
{
    std::size_t toldBefore = 0;
    ASSERT_TRUE(StartARunThatSteps(gui, toldBefore));
    // Counted anew: the run before may have logged a loss of its second resampler after it was counted.
    const std::size_t lossesBefore = Count(folder.MainLogText(), kLossLogged);
    losses = StarveUntilLost(folder, core, gui, lossesBefore);
    ASSERT_GT(losses, lossesBefore) << "no record was lost while the data thread starved";
    ASSERT_TRUE(gui.WaitUntilTold(kCardLossTold, GuiOperator::kStateTimeoutMs, toldBefore)) << gui.NotificationText();
    LetNoticesArrive(gui);
    EXPECT_EQ(1u, NoticesOf(gui, kCardLossTold, toldBefore)) << gui.NotificationText();
    // The cameras' rings may go round as well: each device is told once a run at most.
    for (const auto& [device, told] : LossNoticesByDevice(gui, toldBefore))
        EXPECT_GE(1, told) << device << "\n" << gui.NotificationText();
    if (gui.State() == "Measuring") {
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
    }
    ASSERT_TRUE(gui.WaitForState("HWUp"));
}

}  // namespace

TEST(CoreLostSamplesTest, TheOperatorIsToldOfLostCardSamplesOncePerRun)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    std::size_t losses = 0;
    ASSERT_NO_FATAL_FAILURE(StarvedRun(folder, core, gui, losses));
    // A new run starts with nothing lost: its first loss is told again, once.
    ASSERT_NO_FATAL_FAILURE(StarvedRun(folder, core, gui, losses));
    ExpectProcessingErrorsInTheSystemsWords(gui, 0);
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}
