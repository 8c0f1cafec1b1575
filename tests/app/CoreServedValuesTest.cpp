// The real program on the shipped data folder (simulated card, cameras and receiver): what the operator sees
// of a measurement is what the core measured and stored. A measurement core records one measurement with a
// start kilometre while its GUI polls the track position and types two track events, a note and a point
// measurement; after the stop the GUI reads every signal the core offers. An evaluation core then opens the
// stored folder and serves the same signals. The records the live core served, the records the folder's
// files hold and the records the evaluation core served are compared signal by signal.
#include "support/RealCore.h"
#include "support/ServedRecords.h"
#include "support/StoredValues.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

constexpr double kStartKm = 1234.5;
// Steps enough for every signal to show values, few enough for the step ring to hold them all after the stop.
constexpr int64_t kSteps = 24;
constexpr int kWaitMs = 60000;

const char* const kNoteEvent = "<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>bridge</Description>"
                               "<Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
const char* const kPointMeasurementEvent =
    "<Event><Symbol>PointMeasurement</Symbol><Origin>2</Origin><Description>pole 17</Description>"
    "<Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";

// One poll of the live track position, as the GUI's distance display reads it.
struct TrackPositionPoll {
    int64_t index = -1;
    std::vector<double> ln;
    std::vector<double> km;
};

// Everything the run showed the operator, and where it stored it.
struct RecordedRun {
    CoreDataFolder folder;
    std::string measurement;
    std::string output;
    std::vector<TrackPositionPoll> polls;
    // The signals the measurement core offers after the stop, and what it served of each.
    pb::ResponseMeasurementInfo liveInfo;
    std::map<std::string, ServedRecords> live;
    // The evaluation core: the Events it said it holds right after the open and after serving them, its
    // measurement info, and what it served of each signal.
    pb::ResponseBufferedSignalDataRanges eventsRangeAtOpen;
    pb::ResponseBufferedSignalDataRanges eventsRangeAfterData;
    pb::ResponseMeasurementInfo evaluatedInfo;
    std::map<std::string, ServedRecords> evaluated;
};

// What the core serves of each range, asked one range a request: the profiles of a few steps already make
// replies of many kilobytes.
std::map<std::string, ServedRecords> Serve(guitest::FakeGuiClient& client,
                                           const std::vector<pb::SignalDataRange>& ranges)
{
    std::map<std::string, ServedRecords> served;
    for (const pb::SignalDataRange& range : ranges) {
        pb::RequestSignalData request;
        *request.add_signaldataranges() = range;
        const auto answer =
            client.Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData);
        for (const pb::SignalData& data : answer.signaldata())
            AddServedRecords(data, served[data.signalkey().signalid()]);
    }
    return served;
}

// The held ranges of the keys, then what the core serves of exactly those ranges.
std::map<std::string, ServedRecords> ServeBufferedRanges(guitest::FakeGuiClient& client,
                                                         const std::vector<pb::SignalKey>& keys)
{
    pb::RequestBufferedSignalRanges request;
    for (const pb::SignalKey& key : keys)
        *request.add_signalkeys() = key;
    const auto ranges = client.Ask<pb::ResponseBufferedSignalDataRanges>(
        pb::mc_RequestBufferedSignalRanges, request, pb::mc_ResponseBufferedSignalDataRanges);
    return Serve(client, {ranges.signaldataranges().begin(), ranges.signaldataranges().end()});
}

pb::ResponseMeasurementInfo MeasurementInfo(guitest::FakeGuiClient& client)
{
    return client.Ask<pb::ResponseMeasurementInfo>(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(),
                                                   pb::mc_ResponseMeasurementInfo);
}

void InsertEvent(GuiOperator& gui, const std::string& xml)
{
    pb::CommandInsertTrackEvents events;
    events.add_trackeventsxml(xml);
    gui.Accepted(pb::mc_CommandInsertTrackEvents, events, "CommandInsertTrackEvents");
}

bool HoldsEventOf(const ServedRecords& events, const std::string& symbol)
{
    for (const auto& event : events)
        if (event.second.text.find(">" + symbol + "</Symbol>") != std::string::npos)
            return true;
    return false;
}

// Polls the registered track position from the moment the start is accepted, until the index passed 3.
void PollTrackPositionFromTheStart(GuiOperator& gui, std::vector<TrackPositionPoll>& polls)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline && (polls.empty() || polls.back().index < 3)) {
        const auto answer = gui.Client().Ask<pb::ResponseNewSignalData>(
            pb::mc_RequestNewSignalData, pb::RequestNewSignalData(), pb::mc_ResponseNewSignalData);
        TrackPositionPoll poll;
        for (const pb::SignalData& data : answer.signaldata()) {
            poll.index = static_cast<int64_t>(data.index());
            auto& values = data.signalkey().signalid() == "ln" ? poll.ln : poll.km;
            values.assign(data.yvalues().begin(), data.yvalues().end());
        }
        polls.push_back(poll);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Measure(RecordedRun& run)
{
    CoreProcess core(run.folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    gui.HwUp();
    pb::CommandSetRequestedSignals position;
    for (const char* signal : {"ln", "km"}) {
        pb::SignalSpec* wanted = position.add_signals();
        *wanted->mutable_signalkey() = TrackSignalKey(signal);
        wanted->set_maximumsamples(1);
    }
    gui.Client().Ask<pb::ResponseSetRequestedSignals>(pb::mc_CommandSetRequestedSignals, position,
                                                      pb::mc_ResponseSetRequestedSignals);
    pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
    start.mutable_userinfo()->set_startkm(kStartKm);
    gui.Accepted(pb::mc_CommandStartMeasurement, start, "CommandStartMeasurement");
    PollTrackPositionFromTheStart(gui, run.polls);
    ASSERT_TRUE(gui.WaitForState("Measuring"));
    InsertEvent(gui, kNoteEvent);
    InsertEvent(gui, kPointMeasurementEvent);
    EXPECT_TRUE(gui.WaitForStepRecords(kSteps)) << core.Output();

    // The measurement core clears its events when the measurement stops: what it serves of them is taken
    // while it measures, once both typed events are placed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    ServedRecords events;
    while (std::chrono::steady_clock::now() < deadline &&
           !(HoldsEventOf(events, "Note") && HoldsEventOf(events, "PointMeasurement"))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        events = ServeBufferedRanges(gui.Client(), {TrackSignalKey("Events")})["Events"];
    }
    gui.StopMeasurement();

    run.liveInfo = MeasurementInfo(gui.Client());
    std::vector<pb::SignalKey> keys;
    for (const pb::SignalInfo& info : run.liveInfo.signalinfo())
        keys.push_back(info.signalkey());
    run.live = ServeBufferedRanges(gui.Client(), keys);
    run.live["Events"] = events;
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    run.output += core.Output();
    ASSERT_EQ(1u, run.folder.Measurements().size());
    run.measurement = run.folder.Measurements()[0];
}

void Evaluate(RecordedRun& run)
{
    CoreProcess core(run.folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    gui.OpenMeasurement(Poco::Path(run.measurement).getFileName());
    pb::RequestBufferedSignalRanges events;
    *events.add_signalkeys() = TrackSignalKey("Events");
    run.eventsRangeAtOpen = gui.Client().Ask<pb::ResponseBufferedSignalDataRanges>(
        pb::mc_RequestBufferedSignalRanges, events, pb::mc_ResponseBufferedSignalDataRanges);

    // As an evaluator's GUI reads a stored measurement: every signal the info lists, over its whole length.
    run.evaluatedInfo = MeasurementInfo(gui.Client());
    std::vector<pb::SignalDataRange> ranges;
    for (const pb::SignalInfo& info : run.evaluatedInfo.signalinfo()) {
        pb::SignalDataRange range;
        *range.mutable_signalkey() = info.signalkey();
        range.set_startindex(0);
        range.set_stopindex(info.numberofsamples() > 0 ? info.numberofsamples() - 1 : 0);
        ranges.push_back(range);
    }
    run.evaluated = Serve(gui.Client(), ranges);
    run.eventsRangeAfterData = gui.Client().Ask<pb::ResponseBufferedSignalDataRanges>(
        pb::mc_RequestBufferedSignalRanges, events, pb::mc_ResponseBufferedSignalDataRanges);
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    run.output += core.Output();
}

// The <Event> elements of events.xml, each as the core writes one event's XML.
std::vector<std::string> StoredEventElements(const std::string& measurement)
{
    const std::string text = CoreDataFolder::ReadText(measurement + "/events.xml");
    std::vector<std::string> events;
    for (std::size_t begin = text.find("<Event>"); begin != std::string::npos; begin = text.find("<Event>", begin + 1)) {
        const std::size_t end = text.find("</Event>", begin);
        if (end == std::string::npos)
            break;
        events.push_back(text.substr(begin, end + 8 - begin));
    }
    return events;
}

// The signals whose records differ, as the README lists them: what the live core and the evaluation core serve.
struct DifferingSignal {
    const char* signal;
    double liveValue;     // at every step
    bool evaluatedValue;  // false: the evaluation core serves no value
};
const DifferingSignal kDiffering[] = {
    // The catalogue makes no value of GPSIndex from the card's count of GPS pulses (no calibration): the live
    // record keeps 0 there. The count itself is stored, raw, in its channel file, which is no value of it.
    {"GPSIndex", 0.0, false},
};

const DifferingSignal* FindDiffering(const std::string& signal)
{
    for (const DifferingSignal& differing : kDiffering)
        if (signal == differing.signal)
            return &differing;
    return nullptr;
}

class CoreServedValuesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_run = new RecordedRun();
        Measure(*s_run);
        if (!s_run->measurement.empty())
            Evaluate(*s_run);
    }
    static void TearDownTestSuite()
    {
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(s_run->measurement.empty()) << "no measurement was made:\n" << s_run->output; }

    static RecordedRun* s_run;
};

RecordedRun* CoreServedValuesTest::s_run = nullptr;

}  // namespace

// For every signal the measurement core offers: the live core's records, the stored records and the
// evaluation core's records say the same at every step (no value where the folder stores none).
TEST_F(CoreServedValuesTest, EverySignalIsServedLiveStoredAndEvaluatedAlike)
{
    const RecordedRun& run = *s_run;
    const StoredValues stored(run.measurement);
    const int steps = static_cast<int>(stored.Records("ln").size());
    ASSERT_GE(steps, kSteps);
    ASSERT_GT(run.liveInfo.signalinfo_size(), 0);
    std::set<std::string> evaluatedSignals;
    for (const pb::SignalInfo& info : run.evaluatedInfo.signalinfo())
        evaluatedSignals.insert(info.signalkey().signalid());

    for (const pb::SignalInfo& info : run.liveInfo.signalinfo()) {
        const std::string signal = info.signalkey().signalid();
        SCOPED_TRACE(signal + " (stored in " + (stored.FileOf(signal).empty() ? "no file" : stored.FileOf(signal)) + ")");
        EXPECT_EQ(1u, evaluatedSignals.count(signal)) << "the evaluation core does not offer it";
        if (signal == "Events")
            continue;  // compared with events.xml below
        if (const DifferingSignal* differing = FindDiffering(signal)) {
            for (int k = 0; k < steps; ++k) {
                const ServedRecord live{{differing->liveValue}, ""};
                EXPECT_TRUE(run.live.at(signal).count(k) && SameRecord(run.live.at(signal).at(k), live))
                    << "step " << k;
                EXPECT_TRUE(run.evaluated.count(signal) && run.evaluated.at(signal).count(k) &&
                            run.evaluated.at(signal).at(k).NoValue() != differing->evaluatedValue)
                    << "step " << k;
            }
            continue;
        }
        const std::vector<ServedRecord> files = stored.Records(signal);
        EXPECT_TRUE(files.empty() || static_cast<int>(files.size()) == steps) << files.size() << " stored records";
        const ServedRecords& live = run.live.at(signal);
        const ServedRecords& evaluated = run.evaluated.count(signal) ? run.evaluated.at(signal) : ServedRecords();
        int differing = 0;
        for (int k = 0; k < steps && differing < 3; ++k) {
            const ServedRecord none;
            const ServedRecord& l = live.count(k) ? live.at(k) : none;
            const ServedRecord& s = k < static_cast<int>(files.size()) ? files[static_cast<std::size_t>(k)] : none;
            const ServedRecord& e = evaluated.count(k) ? evaluated.at(k) : none;
            if (SameRecord(l, s) && SameRecord(l, e))
                continue;
            ++differing;
            ADD_FAILURE() << "step " << k << ": live " << RecordText(l) << ", stored " << RecordText(s)
                          << ", evaluated " << RecordText(e);
        }
    }
}

// The events the live core served while it measured are the ones events.xml holds and the ones the
// evaluation core serves, text for text.
TEST_F(CoreServedValuesTest, StoredEventsAreServedAsTheLiveCoreServedThem)
{
    const RecordedRun& run = *s_run;
    const std::vector<std::string> stored = StoredEventElements(run.measurement);
    const ServedRecords& live = run.live.at("Events");
    ASSERT_TRUE(HoldsEventOf(live, "Note") && HoldsEventOf(live, "PointMeasurement"));
    ASSERT_EQ(stored.size(), live.size());
    ASSERT_EQ(1u, run.evaluated.count("Events")) << "the evaluation core served no events";
    const ServedRecords& evaluated = run.evaluated.at("Events");
    ASSERT_EQ(stored.size(), evaluated.size());
    for (std::size_t k = 0; k < stored.size(); ++k) {
        const int64_t index = static_cast<int64_t>(k);
        ASSERT_TRUE(live.count(index) && evaluated.count(index)) << "event " << k;
        EXPECT_EQ(live.at(index).text, evaluated.at(index).text) << "event " << k;
        EXPECT_NE(std::string::npos, evaluated.at(index).text.find(stored[k])) << "event " << k << " is stored as\n"
                                                                                << stored[k];
    }
}

// Once the evaluation core has opened the measurement, the range of its Events covers the stored events,
// before any of them was asked for and after, and its measurement info lists them.
TEST_F(CoreServedValuesTest, OpenedMeasurementHoldsItsStoredEvents)
{
    const RecordedRun& run = *s_run;
    const auto last = static_cast<uint64_t>(StoredEventElements(run.measurement).size() - 1);
    for (const auto* ranges : {&run.eventsRangeAtOpen, &run.eventsRangeAfterData}) {
        ASSERT_EQ(1, ranges->signaldataranges_size());
        EXPECT_EQ(0u, ranges->signaldataranges(0).startindex());
        EXPECT_EQ(last, ranges->signaldataranges(0).stopindex());
    }
    bool listed = false;
    for (const pb::SignalInfo& info : run.evaluatedInfo.signalinfo())
        if (info.signalkey().domain() == "TVK" && info.signalkey().signalid() == "Events") {
            listed = true;
            EXPECT_EQ(pb::stringData, info.signaldatatype());
            EXPECT_EQ(last + 1, info.numberofsamples());
        }
    EXPECT_TRUE(listed) << "the measurement info lists no Events";
}

// Before the first step is complete the trolley stands at the start: track position 0, kilometre position the
// start kilometre; afterwards the kilometre position runs ahead of the track position by the start kilometre.
TEST_F(CoreServedValuesTest, LiveTrackPositionStartsAtZeroAndOnlyTheKilometreAtTheStartKilometre)
{
    const std::vector<TrackPositionPoll>& polls = s_run->polls;
    ASSERT_FALSE(polls.empty());
    EXPECT_LE(polls.front().index, 1) << "the first poll came after the first steps";
    for (const TrackPositionPoll& poll : polls) {
        if (poll.ln.empty() || poll.km.empty())
            continue;
        SCOPED_TRACE("poll at index " + std::to_string(poll.index));
        EXPECT_GE(poll.ln[0], 0.0);
        EXPECT_LT(poll.ln[0], 10.0);
        EXPECT_DOUBLE_EQ(kStartKm + poll.ln[0], poll.km[0]);
    }
    EXPECT_EQ(0.0, polls.front().ln.at(0));
    EXPECT_EQ(kStartKm, polls.front().km.at(0));
}

// A point measurement's results carry the unit of their values: the track and kilometre positions in metres.
TEST_F(CoreServedValuesTest, PointMeasurementResultsGiveTrackAndKilometrePositionsInMetres)
{
    std::string pointMeasurement;
    for (const std::string& event : StoredEventElements(s_run->measurement))
        if (event.find(">PointMeasurement</Symbol>") != std::string::npos)
            pointMeasurement = event;
    ASSERT_FALSE(pointMeasurement.empty());
    for (const char* signal : {"pmln", "pmkm"}) {
        const std::size_t at = pointMeasurement.find("Signal=\"" + std::string(signal) + "\"");
        ASSERT_NE(std::string::npos, at) << pointMeasurement;
        const std::string result = pointMeasurement.substr(at, pointMeasurement.find('>', at) - at);
        EXPECT_NE(std::string::npos, result.find("Unit=\"m\"")) << result;
    }
    const ServedRecords& live = s_run->live.at("Events");
    for (const auto& event : live)
        for (const char* wrong : {"Unit=\"mm\"", "Unit=\"km\""})
            EXPECT_EQ(std::string::npos, event.second.text.find(wrong)) << event.second.text;
}
