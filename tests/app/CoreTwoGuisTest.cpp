// Two GUIs on one real core at once, as the core accepts them (two connections): each on its own thread
// sends what an operator's or an evaluator's GUI sends, at random and at the same time as the other. While
// the trolley measures; in an evaluation core and in a measurement core with a stored measurement open, with
// opens and closes of that measurement among the requests and without them. Every value either GUI is served
// is the value the measurement's files store at its step; every range is answered on a link that stays,
// whole where the measurement stays open (in several replies where one cannot carry it, each saying where it
// ended); and the core lives on and quits cleanly. Under ThreadSanitizer a racy read ends the core with a report.
#include "support/FastMeasurement.h"
#include "support/GuiLink.h"
#include "support/RealCore.h"
#include "support/ReplyParts.h"
#include "support/SeededRandom.h"
#include "support/ServedRecords.h"
#include "support/StoredValues.h"

#include "threads/GuiIdleness.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// Longer than the some 1,450 steps of a camera profile that one reply carries.
constexpr int64_t kSteps = 1551;
constexpr int kMeasureBoundMs = 400000;
constexpr const char* kProfile = "pPowerProfileRight";
constexpr const char* kLeftProfile = "pPowerProfileLeft";
// A value of a signal file, a channel's through its calibration, a camera profile of some thousand values.
const std::vector<std::string> kSignals = {"ln", "km", "speed", kProfile};
// Polled for their newest steps. A poll of "km" and "ln" answers with the trolley's position instead, one value
// under the count of steps made, no step's value.
const std::vector<std::string> kPolledSignals = {"speed", kProfile};
// Both cameras' profiles as stored and as computed: more of the ring's steps than one reply carries.
const std::vector<std::string> kBulkySignals = {kProfile, kLeftProfile, "PowerProfileRight", "PowerProfileLeft"};
// Requests of each GUI in a phase.
constexpr int kRequestsWithOpens = 150;
constexpr int kRequestsOpen = 100;

// A stored measurement and the values its files hold, one record per step, per signal asked.
struct Measurement {
    std::string name;
    int64_t steps = 0;
    std::map<std::string, std::vector<ServedRecord>> files;
};

using Gui = GuiLink;

pb::SignalDataRange Range(const std::string& signal, int64_t start, int64_t stop)
{
    pb::SignalDataRange range;
    *range.mutable_signalkey() = TrackSignalKey(signal);
    range.set_startindex(static_cast<uint64_t>(start));
    range.set_stopindex(static_cast<uint64_t>(stop));
    return range;
}

pb::CommandSetRequestedSignals Registration(const std::vector<std::string>& signals, int32_t maximum)
{
    pb::CommandSetRequestedSignals command;
    for (const std::string& signal : signals) {
        pb::SignalSpec* signalSpec = command.add_signals();
        *signalSpec->mutable_signalkey() = TrackSignalKey(signal);
        signalSpec->set_maximumsamples(maximum);
    }
    return command;
}

// Registers the signals for the polls that follow; false, the fault kept, when one is not known.
bool Register(Gui& gui, const std::vector<std::string>& signals, int32_t maximum)
{
    pb::ResponseSetRequestedSignals reply;
    if (!gui.Ask(pb::mc_CommandSetRequestedSignals, Registration(signals, maximum), pb::mc_ResponseSetRequestedSignals,
                 reply))
        return false;
    if (reply.nonexistentsignals_size() > 0) {
        gui.Fault(std::to_string(reply.nonexistentsignals_size()) + " of the signals registered are not known");
        return false;
    }
    return true;
}

// One poll of the registered signals: what it served, by signal.
bool Poll(Gui& gui, std::map<std::string, ServedRecords>& served)
{
    pb::ResponseNewSignalData reply;
    if (!gui.Ask(pb::mc_RequestNewSignalData, pb::RequestNewSignalData(), pb::mc_ResponseNewSignalData, reply))
        return false;
    for (const pb::SignalData& data : reply.signaldata())
        AddServedRecords(data, served[data.signalkey().signalid()]);
    return true;
}

// What a GUI asks in a phase, and what it may expect.
struct PhaseRules {
    int requests = 0;
    // The GUI opens and closes the measurement too: a range may then meet it closed and be answered empty.
    bool opensAndCloses = false;
    // The measurement stays open: every range is answered whole (in parts where one reply cannot carry it).
    bool answersWhole = false;
};

class Evaluator {
public:
    Evaluator(Gui& gui, const Measurement& measurement, unsigned seed)
        : m_gui(gui), m_measurement(measurement), m_random(seed)
    {
    }

    void SetRules(const PhaseRules& rules) { m_rules = rules; }

    void Play(const PhaseRules& rules)
    {
        SetRules(rules);
        Info();
        for (int request = 0; request < rules.requests && m_gui.IsLinked(); ++request) {
            const std::size_t pick = m_random.Pick(20);
            if (rules.opensAndCloses && pick < 2)
                OpenOrClose(m_measurement.name);
            else if (rules.opensAndCloses && pick < 3)
                OpenOrClose("");
            else if (pick < 5)
                Info();
            else if (pick < 7)
                HeldRanges();
            else if (pick < 9)
                PollNewData();
            else if (pick < 10)
                AskWindow(kProfile, 0, m_measurement.steps + 10);
            else
                AskRandomWindow();
        }
    }

    int64_t ValuesChecked() const { return m_valuesChecked; }
    // Steps checked per signal and replies that ended short of their window, as a line for the log.
    std::string Summary() const
    {
        std::string text;
        for (const auto& [signal, steps] : m_stepsChecked)
            text += signal + " " + std::to_string(steps) + " steps, ";
        return text + std::to_string(m_cutReplies) + " replies cut to fit";
    }
    int CutReplies() const { return m_cutReplies; }

    // Asks the window and, while a reply says where it ended short of it, asks on from there; every value is
    // checked against the files. Where the measurement stays open the steps served make the window whole.
    void AskWindow(const std::string& signal, int64_t start, int64_t stop)
    {
        const std::string window = signal + " [" + std::to_string(start) + ", " + std::to_string(stop) + "]";
        const int64_t lastStored = std::min(stop, m_measurement.steps - 1);
        int64_t from = start;
        int64_t served = 0;
        for (int part = 0; part < 100 && from <= stop; ++part) {
            pb::RequestSignalData request;
            *request.add_signaldataranges() = Range(signal, from, stop);
            pb::ResponseSignalData reply;
            if (!m_gui.Ask(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData, reply))
                return;
            if (reply.signaldata_size() != 1) {
                if (m_rules.answersWhole)
                    m_gui.Fault(window + ": " + std::to_string(reply.signaldata_size()) + " SignalData from " +
                                std::to_string(from));
                return;
            }
            const pb::SignalData& data = reply.signaldata(0);
            ServedRecords records;
            AddServedRecords(data, records);
            CheckServed(window, signal, from, stop, records);
            const int64_t next = StepToAskOnFrom(reply);
            const int64_t end = records.empty() ? from : records.rbegin()->first + 1;
            if (m_rules.answersWhole && !records.empty() && records.begin()->first != from)
                m_gui.Fault(window + ": asked from " + std::to_string(from) + ", answered from " +
                            std::to_string(records.begin()->first));
            served += static_cast<int64_t>(records.size());
            if (next == -1)
                break;
            ++m_cutReplies;
            if (next != end || (records.empty() && next != from)) {
                m_gui.Fault(window + ": a reply of " + std::to_string(records.size()) + " steps from " +
                            std::to_string(from) + " says to ask on from " + std::to_string(next) + " (" +
                            reply.failurereason().msgid() + ")");
                return;
            }
            if (records.empty()) {
                m_gui.Fault(window + ": a reply cut before its first step " + std::to_string(from));
                return;
            }
            from = next;
        }
        if (m_rules.answersWhole && served != std::max<int64_t>(0, lastStored - start + 1))
            m_gui.Fault(window + ": " + std::to_string(served) + " steps served of " +
                        std::to_string(lastStored - start + 1));
    }

    void Info()
    {
        pb::ResponseMeasurementInfo info;
        m_gui.Ask(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo, info);
        if (!m_rules.answersWhole)
            return;
        for (const pb::SignalInfo& signal : info.signalinfo())
            if (signal.signalkey().signalid() == "ln" &&
                static_cast<int64_t>(signal.numberofsamples()) != m_measurement.steps)
                m_gui.Fault("the measurement info gives ln " + std::to_string(signal.numberofsamples()) + " of " +
                            std::to_string(m_measurement.steps) + " steps");
    }

private:
    void OpenOrClose(const std::string& name)
    {
        pb::CommandOpenMeasurement open;
        open.set_measurementpath(name);
        pb::SuccessResponse answer;
        m_gui.Ask(pb::mc_CommandOpenMeasurement, open, pb::mc_SuccessResponse, answer);
    }

    // The newest values of the signals registered, the first poll after a registration with a maximum or none.
    void PollNewData()
    {
        if (!m_registered) {
            const int32_t maximum = m_random.Pick(2) == 0 ? 0 : 60;
            m_registered = Register(m_gui, kPolledSignals, maximum);
            if (!m_registered)
                return;
        }
        std::map<std::string, ServedRecords> served;
        if (!Poll(m_gui, served))
            return;
        // A poll of an opened measurement serves what the rings hold of the steps loaded for ranges: a step
        // loaded for another signal holds no value of this one.
        for (const auto& [signal, records] : served)
            CheckServed("poll of " + signal, signal, 0, m_measurement.steps - 1, records, true);
    }

    void HeldRanges()
    {
        pb::RequestBufferedSignalRanges request;
        for (const std::string& signal : kSignals)
            *request.add_signalkeys() = TrackSignalKey(signal);
        pb::ResponseBufferedSignalDataRanges reply;
        if (!m_gui.Ask(pb::mc_RequestBufferedSignalRanges, request, pb::mc_ResponseBufferedSignalDataRanges, reply))
            return;
        for (const pb::SignalDataRange& range : reply.signaldataranges()) {
            const auto start = static_cast<int64_t>(range.startindex());
            const auto stop = static_cast<int64_t>(range.stopindex());
            const bool none = start == -1 && stop == -1;
            if (!none && (start < 0 || stop < start || stop >= m_measurement.steps))
                m_gui.Fault(range.signalkey().signalid() + " held [" + std::to_string(start) + ", " +
                            std::to_string(stop) + "]");
        }
    }

    // Narrow windows and windows over much of the measurement; a profile's wide window takes several replies.
    void AskRandomWindow()
    {
        const std::string& signal = kSignals[m_random.Pick(kSignals.size())];
        const auto span = static_cast<std::size_t>(m_measurement.steps + 50);
        const bool wide = m_random.Pick(3) == 0;
        const int64_t width = wide ? 400 + static_cast<int64_t>(m_random.Pick(span))
                                   : 1 + static_cast<int64_t>(m_random.Pick(120));
        const int64_t start = static_cast<int64_t>(m_random.Pick(span));
        AskWindow(signal, start, start + width - 1);
    }

    void CheckServed(const std::string& window, const std::string& signal, int64_t from, int64_t stop,
                     const ServedRecords& records, bool noValueAllowed = false)
    {
        const std::vector<ServedRecord>& stored = m_measurement.files.at(signal);
        for (const auto& [step, served] : records) {
            if (step < from || step > stop) {
                m_gui.Fault(window + ": asked from " + std::to_string(from) + ", served step " + std::to_string(step));
                return;
            }
            const ServedRecord none;
            const ServedRecord& file =
                step < static_cast<int64_t>(stored.size()) ? stored[static_cast<std::size_t>(step)] : none;
            if (noValueAllowed && served.NoValue())
                continue;
            if (file.values.empty() || !SameRecord(served, file)) {
                m_gui.Fault(window + ": step " + std::to_string(step) + " served " + RecordText(served) + ", stored " +
                            (file.values.empty() ? std::string("nothing") : RecordText(file)));
                return;
            }
            ++m_valuesChecked;
            ++m_stepsChecked[signal];
        }
    }

    Gui& m_gui;
    const Measurement& m_measurement;
    SeededRandom m_random;
    PhaseRules m_rules;
    int64_t m_valuesChecked = 0;
    std::map<std::string, int64_t> m_stepsChecked;
    int m_cutReplies = 0;
    bool m_registered = false;
};

// Both GUIs play the phase at once, each on a thread of its own.
void PlayAtOnce(Evaluator& first, Evaluator& second, const PhaseRules& rules)
{
    std::thread other([&] { second.Play(rules); });
    first.Play(rules);
    other.join();
}

// The measurement all cases read, recorded once per test program by the fast trolley; a GUI on each of the
// core's two connections asks its signals while it is measured. The faults those two found stay for the case
// that reports them.
class TwoGuisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<CoreDataFolder>();
        s_liveFaults.clear();
        RecordWithTwoGuis();
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    static void RecordWithTwoGuis();
    // The ring of the stopped run holds more of both cameras' profiles than one reply carries: polls of them
    // with no maximum, until one brings nothing new.
    static void PollTheProfilesAfterTheStop(Gui& gui);
    // Plays the phases with opens and closes, then with the measurement open, on the core of the mode.
    static void PlayStoredMeasurement(const std::string& mode, bool hwUpFirst);

    static std::unique_ptr<CoreDataFolder> s_folder;
    static Measurement s_measurement;
    static std::vector<std::string> s_liveFaults;
    static int64_t s_liveValues;
    static std::map<std::string, std::pair<int64_t, int64_t>> s_profilesHeld;
    static std::vector<std::map<std::string, ServedRecords>> s_profilePolls;
};

std::unique_ptr<CoreDataFolder> TwoGuisTest::s_folder;
Measurement TwoGuisTest::s_measurement;
std::vector<std::string> TwoGuisTest::s_liveFaults;
int64_t TwoGuisTest::s_liveValues = 0;
std::map<std::string, std::pair<int64_t, int64_t>> TwoGuisTest::s_profilesHeld;
std::vector<std::map<std::string, ServedRecords>> TwoGuisTest::s_profilePolls;

// The text of the main logs of the mode that were not among the earlier ones.
std::string LogTextAddedSince(const CoreDataFolder& folder, const std::vector<std::string>& earlier,
                              const std::string& mode)
{
    std::string text;
    for (const std::string& log : folder.MainLogs(mode))
        if (std::find(earlier.begin(), earlier.end(), log) == earlier.end())
            text += CoreDataFolder::ReadText(log);
    return text;
}

// What a GUI is served while the trolley measures: windows of the ring's steps, each step to be checked against
// the files once they are written.
class LiveWatcher {
public:
    LiveWatcher(Gui& gui, unsigned seed) : m_gui(gui), m_random(seed) {}

    // One look at the held ranges and one window of them, or a poll of the newest values; the newest step of ln
    // the core holds, -1 before one.
    int64_t WatchOnce()
    {
        if (m_random.Pick(4) == 0) {
            if (!m_registered)
                m_registered = Register(m_gui, kPolledSignals, m_random.Pick(2) == 0 ? 0 : 30);
            if (m_registered)
                Poll(m_gui, m_served);
        }
        const std::map<std::string, std::pair<int64_t, int64_t>> held = HeldRanges();
        const auto ln = held.find("ln");
        const int64_t newest = ln != held.end() ? ln->second.second : -1;
        const std::string& signal = kSignals[m_random.Pick(kSignals.size())];
        const auto found = held.find(signal);
        if (found == held.end() || found->second.second < 0)
            return newest;
        const int64_t start = static_cast<int64_t>(m_random.Pick(static_cast<std::size_t>(found->second.second + 1)));
        const int64_t stop = start + static_cast<int64_t>(m_random.Pick(m_random.Pick(2) == 0 ? 40 : 600));
        pb::RequestSignalData request;
        *request.add_signaldataranges() = Range(signal, start, stop);
        pb::ResponseSignalData reply;
        if (m_gui.Ask(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData, reply))
            for (const pb::SignalData& data : reply.signaldata())
                AddServedRecords(data, m_served[signal]);
        return newest;
    }

    // Every step served against the files.
    void Check(const Measurement& measurement, int64_t& values) const
    {
        for (const auto& [signal, records] : m_served) {
            const std::vector<ServedRecord>& stored = measurement.files.at(signal);
            for (const auto& [step, served] : records) {
                const bool held = step >= 0 && step < static_cast<int64_t>(stored.size());
                if (!held || !SameRecord(served, stored[static_cast<std::size_t>(step)])) {
                    m_gui.Fault("measuring, " + signal + " step " + std::to_string(step) + " served " +
                                RecordText(served) + ", stored " +
                                (held ? RecordText(stored[static_cast<std::size_t>(step)]) : std::string("nothing")));
                    return;
                }
                ++values;
            }
        }
    }

private:
    std::map<std::string, std::pair<int64_t, int64_t>> HeldRanges()
    {
        pb::RequestBufferedSignalRanges request;
        for (const std::string& signal : kSignals)
            *request.add_signalkeys() = TrackSignalKey(signal);
        pb::ResponseBufferedSignalDataRanges reply;
        std::map<std::string, std::pair<int64_t, int64_t>> held;
        if (m_gui.Ask(pb::mc_RequestBufferedSignalRanges, request, pb::mc_ResponseBufferedSignalDataRanges, reply))
            for (const pb::SignalDataRange& range : reply.signaldataranges())
                held[range.signalkey().signalid()] = {static_cast<int64_t>(range.startindex()),
                                                      static_cast<int64_t>(range.stopindex())};
        return held;
    }

    Gui& m_gui;
    SeededRandom m_random;
    std::map<std::string, ServedRecords> m_served;
    bool m_registered = false;
};

void TwoGuisTest::RecordWithTwoGuis()
{
    FastMeasurement measurement(*s_folder);
    if (!measurement.Fault().empty()) {
        s_liveFaults.push_back(measurement.Fault());
        return;
    }
    CoreProcess& core = measurement.Core();
    GuiOperator& operatorGui = measurement.Operator();
    Gui first(operatorGui, "operator's GUI");
    Gui second(core, "second GUI");
    LiveWatcher firstWatcher(first, 1);
    LiveWatcher secondWatcher(second, 2);
    std::atomic<bool> measuring{true};
    std::thread other([&] {
        while (measuring.load() && second.IsLinked())
            secondWatcher.WatchOnce();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMeasureBoundMs);
    int64_t newest = -1;
    while (newest < kSteps - 1 && first.IsLinked() && std::chrono::steady_clock::now() < deadline)
        newest = std::max(newest, firstWatcher.WatchOnce());
    measuring = false;
    other.join();
    if (newest < kSteps - 1)
        s_liveFaults.push_back("the run made " + std::to_string(newest + 1) + " steps, fewer than " +
                               std::to_string(kSteps));
    const std::string broken = BrokenLinkFault(core, first, second);
    if (!broken.empty())
        s_liveFaults.push_back(broken);
    if (first.IsLinked()) {
        operatorGui.StopMeasurement();
        PollTheProfilesAfterTheStop(first);
        if (operatorGui.Quit() != 0)
            s_liveFaults.push_back("the core did not quit cleanly: " + core.Output());
    }

    const std::vector<std::string> measurements = s_folder->Measurements();
    if (measurements.size() != 1u) {
        s_liveFaults.push_back(std::to_string(measurements.size()) + " measurements recorded");
        return;
    }
    const StoredValues stored(measurements[0]);
    s_measurement.name = Poco::Path(measurements[0]).getFileName();
    for (const std::string& signal : kSignals)
        s_measurement.files[signal] = stored.Records(signal);
    s_measurement.files[kLeftProfile] = stored.Records(kLeftProfile);
    s_measurement.steps = static_cast<int64_t>(s_measurement.files["ln"].size());
    firstWatcher.Check(s_measurement, s_liveValues);
    secondWatcher.Check(s_measurement, s_liveValues);
    for (const std::string& fault : FaultsOf(first, second))
        s_liveFaults.push_back(fault);
}

void TwoGuisTest::PollTheProfilesAfterTheStop(Gui& gui)
{
    pb::RequestBufferedSignalRanges request;
    for (const std::string& signal : kBulkySignals)
        *request.add_signalkeys() = TrackSignalKey(signal);
    pb::ResponseBufferedSignalDataRanges held;
    if (!gui.Ask(pb::mc_RequestBufferedSignalRanges, request, pb::mc_ResponseBufferedSignalDataRanges, held))
        return;
    for (const pb::SignalDataRange& range : held.signaldataranges())
        s_profilesHeld[range.signalkey().signalid()] = {static_cast<int64_t>(range.startindex()),
                                                        static_cast<int64_t>(range.stopindex())};
    if (!Register(gui, kBulkySignals, 0))
        return;
    for (int poll = 0; poll < 6; ++poll) {
        std::map<std::string, ServedRecords> served;
        if (!Poll(gui, served))
            return;
        std::size_t steps = 0;
        for (const auto& signal : served)
            steps += signal.second.size();
        if (steps == 0)
            return;
        s_profilePolls.push_back(std::move(served));
    }
}

void TwoGuisTest::PlayStoredMeasurement(const std::string& mode, bool hwUpFirst)
{
    ASSERT_GE(s_measurement.steps, kSteps) << FaultText(s_liveFaults);
    CoreProcess core(*s_folder, mode);
    GuiOperator operatorGui(core);
    ASSERT_TRUE(operatorGui.IsConnected());
    ASSERT_TRUE(operatorGui.WaitForState("HWStandby"));
    if (hwUpFirst)
        operatorGui.HwUp();
    operatorGui.OpenMeasurement(s_measurement.name);
    std::vector<std::string> faults;
    int64_t values = 0;
    {
        Gui first(operatorGui, "operator's GUI");
        Gui second(core, "second GUI");
        Evaluator firstEvaluator(first, s_measurement, 11);
        Evaluator secondEvaluator(second, s_measurement, 12);
        PlayAtOnce(firstEvaluator, secondEvaluator, {kRequestsWithOpens, true, false});
        // Opened again, and left open: every range is answered whole.
        pb::CommandOpenMeasurement open;
        open.set_measurementpath(s_measurement.name);
        pb::SuccessResponse opened;
        first.Ask(pb::mc_CommandOpenMeasurement, open, pb::mc_SuccessResponse, opened);
        if (!opened.wasactionsuccessful())
            first.Fault("the measurement does not open again: " + opened.failurereason().msgid());
        PlayAtOnce(firstEvaluator, secondEvaluator, {kRequestsOpen, false, true});
        faults = FaultsOf(first, second);
        values = firstEvaluator.ValuesChecked() + secondEvaluator.ValuesChecked();
        std::cout << "[ served ] " << mode << ": " << firstEvaluator.Summary() << "; " << secondEvaluator.Summary()
                  << std::endl;
    }
    EXPECT_TRUE(core.IsRunning()) << core.Output();
    EXPECT_TRUE(faults.empty()) << FaultText(faults);
    EXPECT_GT(values, kSteps * 10) << "the GUIs were served few values";
    EXPECT_EQ(0, operatorGui.QuitWhenAccepted()) << core.Output();
}

}  // namespace

TEST_F(TwoGuisTest, WhileTheTrolleyMeasuresBothAreServedTheStepsItStores)
{
    EXPECT_TRUE(s_liveFaults.empty()) << FaultText(s_liveFaults);
    EXPECT_GT(s_liveValues, kSteps) << "the GUIs were served few values while measuring";
}

// More of the newest values than one reply carries: each poll takes what fits, and the next goes on where it
// ended, until every held step of the profiles was served once, the stored ones as the files store them.
TEST_F(TwoGuisTest, APollOfMoreThanOneReplyCarriesGoesOnInThePollsThatFollow)
{
    ASSERT_GE(s_measurement.steps, kSteps) << FaultText(s_liveFaults);
    EXPECT_GE(s_profilePolls.size(), 2u) << "the held profiles came in one reply";
    for (const std::string& signal : kBulkySignals) {
        SCOPED_TRACE(signal);
        const auto held = s_profilesHeld[signal];
        ASSERT_GE(held.first, 0);
        ASSERT_GE(held.second - held.first + 1, 300) << "the ring holds few steps of the profile";
        const auto stored = s_measurement.files.find(signal);
        int64_t next = held.first;
        for (const auto& poll : s_profilePolls) {
            const auto found = poll.find(signal);
            if (found == poll.end())
                continue;
            for (const auto& [step, values] : found->second) {
                ASSERT_EQ(next, step) << "the polls are not one step after the other";
                ++next;
                if (stored == s_measurement.files.end())
                    continue;
                ASSERT_LT(step, static_cast<int64_t>(stored->second.size()));
                const ServedRecord& file = stored->second[static_cast<std::size_t>(step)];
                EXPECT_TRUE(SameRecord(values, file))
                    << "step " << step << " served " << RecordText(values) << ", stored " << RecordText(file);
            }
        }
        EXPECT_EQ(held.second + 1, next) << "the polls ended before the newest held step";
    }
}

TEST_F(TwoGuisTest, AnEvaluationCoreServesBothAsItWouldServeEachAlone)
{
    PlayStoredMeasurement("/eval", false);
}

TEST_F(TwoGuisTest, AMeasurementCoreWithAMeasurementOpenServesBothAsItWouldServeEachAlone)
{
    PlayStoredMeasurement("/meas", true);
}

// A camera profile over the whole of a measurement longer than one reply carries: each reply holds the steps
// that fit from where it was asked, says where it ended, and the link stays for the rest.
TEST_F(TwoGuisTest, AProfileOverTheWholeMeasurementIsServedInRepliesThatFit)
{
    ASSERT_GE(s_measurement.steps, kSteps) << FaultText(s_liveFaults);
    // The cores of the tests before this one wrote their logs into the same folder.
    const std::vector<std::string> earlierLogs = s_folder->MainLogs("EVAL");
    CoreProcess core(*s_folder, "/eval");
    GuiOperator operatorGui(core);
    ASSERT_TRUE(operatorGui.IsConnected());
    ASSERT_TRUE(operatorGui.WaitForState("HWStandby"));
    operatorGui.OpenMeasurement(s_measurement.name);
    Gui gui(core, "GUI");
    Evaluator evaluator(gui, s_measurement, 21);
    evaluator.SetRules({0, false, true});
    evaluator.Info();
    evaluator.AskWindow(kProfile, 0, s_measurement.steps - 1);
    EXPECT_GE(evaluator.CutReplies(), 1);
    // Several signals in one request: those that fit, the one that does not in part, and where to ask on.
    pb::RequestSignalData request;
    for (const char* signal : {"ln", kProfile, "speed"})
        *request.add_signaldataranges() = Range(signal, 0, s_measurement.steps - 1);
    pb::ResponseSignalData reply;
    ASSERT_TRUE(gui.Ask(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData, reply))
        << FaultText(gui.Faults());
    ASSERT_TRUE(reply.has_failurereason());
    ASSERT_EQ(2, reply.signaldata_size()) << "the range after the cut one is answered";
    EXPECT_EQ(s_measurement.steps, reply.signaldata(0).yvalues_size());
    EXPECT_EQ(kProfile, reply.signaldata(1).signalkey().signalid());
    EXPECT_EQ(0u, reply.signaldata(1).index());
    EXPECT_EQ(reply.signaldata(1).yplots_size(), StepToAskOnFrom(reply)) << reply.failurereason().msgid();
    EXPECT_TRUE(gui.Faults().empty()) << FaultText(gui.Faults());
    EXPECT_GT(evaluator.ValuesChecked(), kSteps - 1);
    // Such replies are ordinary: a GUI that takes them in for a few seconds, as a person does, keeps their room
    // for its next request (the connection gives it back, and says so, only once its GUI is idle for longer).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(0, operatorGui.Quit()) << core.Output();
    EXPECT_EQ(std::string::npos, s_folder->MainLogText("EVAL").find("DEVELOP TASK"));
    // A loaded machine may stretch the GUI's pauses (taking a reply in, the core's quit) to the idle time: only
    // a GUI that asked within it all along must have kept the room.
    const int64_t longestPauseMs = gui.LongestPauseMs();
    const std::string log = LogTextAddedSince(*s_folder, earlierLogs, "EVAL");
    if (longestPauseMs < CGuiIdleness::kIdleAfterMs)
        EXPECT_EQ(std::string::npos, log.find("took is given back"))
            << "a GUI that paused " << longestPauseMs << " ms at most got fresh room";
    else
        std::cout << "[ pace ] the GUI paused up to " << longestPauseMs << " ms, no person's pace" << std::endl;
}
