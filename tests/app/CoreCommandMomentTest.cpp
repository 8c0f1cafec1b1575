// The operator's commands take effect at the card sample at which the core accepted them, however far behind the
// card the data thread runs: the real program on the shipped simulated trolley, whose card moves the trolley 4 mm a
// sample and numbers its samples from 0 in each run (so that a point measurement's results name the card samples
// it was made of, and a step's stored encoder count is its last card sample). The data thread is held between two
// of its passes while the operator pauses, resumes or stops (a preloaded library stops it at a sleep while a file
// exists); the card's thread is held while a run starts.
#include "support/CardSampleWindows.h"
#include "support/GuiRequests.h"
#include "support/HeldThread.h"
#include "support/RealCore.h"
#include "support/StoredEvents.h"
#include "support/StoredValues.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

const int kStopWithinMs = 60000;
const double kStepMetres = 0.25;
// A command sent right after a point measurement's request is accepted within this many card samples of its T.
const double kSamplesBetweenTwoRequests = 25.0;

// The card sample at which the core accepted the command, as its log tells it.
double AcceptedAt(const std::string& log, const std::string& state)
{
    const std::regex accepted("DataModel::ChangeState - " + state + " accepted at card sample ([0-9]+)");
    std::smatch match;
    if (!std::regex_search(log, match, accepted))
        return -1.0;
    return std::stod(match[1]);
}

// Every notice that tells a loss or a place not the mark's own.
std::vector<std::string> NoticesOfLoss(GuiOperator& gui)
{
    LetNoticesArrive(gui);
    std::vector<std::string> told;
    for (const std::string& line : gui.Notifications())
        if (line.find("lost") != std::string::npos || line.find("is placed") != std::string::npos ||
            line.find("not stored") != std::string::npos || line.find("The point measurement") != std::string::npos)
            told.push_back(line);
    return told;
}

// The one event of that symbol and text stored in the measurement.
ReadEvent TheStored(const std::string& measurement, const std::string& symbol, const std::string& text)
{
    ReadEvent found;
    int count = 0;
    for (const ReadEvent& event : Having(StoredEvents(measurement), symbol))
        if (event.description == text) {
            found = event;
            ++count;
        }
    EXPECT_EQ(1, count) << symbol << " \"" << text << "\" in " << measurement;
    return found;
}

// The card sample T of a stored point measurement: the first of its window, T-1, is named by its results.
double TOf(const ReadEvent& point)
{
    return WindowOf(point).first + 1.0;
}

// A file's existence holds a thread; removed, the thread goes on.
class Hold {
public:
    Hold(const CoreDataFolder& folder, const std::string& name)
        : m_holding(folder.Path("hold-" + name)), m_mark(folder.Path(name + "-held"))
    {
    }
    const std::string& Holding() const { return m_holding; }
    const std::string& Mark() const { return m_mark; }
    // Holds the thread at its next sleep and waits until it is held.
    void Begin() const
    {
        std::ofstream(m_holding).put('1');
        ASSERT_TRUE(WaitUntilExists(m_mark, kStopWithinMs)) << "the thread was not held: " << m_mark;
    }
    // Asks the thread to be held at its next sleep, without waiting for it.
    void Ask() const { std::ofstream(m_holding).put('1'); }
    void End() const { EXPECT_EQ(0, std::remove(m_holding.c_str())); }

private:
    std::string m_holding;
    std::string m_mark;
};

// A measurement of a few steps whose data thread is then held.
void MeasureThenHold(GuiOperator& gui, const Hold& data)
{
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
    ASSERT_TRUE(gui.WaitForStepRecords(3)) << gui.NotificationText();
    ASSERT_NO_FATAL_FAILURE(data.Begin());
}

pb::CommandPauseMeasurement PauseCommand(bool pause)
{
    pb::CommandPauseMeasurement command;
    command.set_pause(pause);
    return command;
}

}  // namespace

#ifdef TVK_HOLD_THREAD_AT_SLEEP
// A pause sent while the data thread has been held for seconds, and a resume once it runs again: the track freezes
// where the trolley was when the pause was accepted (a Note sent during the pause stands there, as does the point
// measurement asked for right before the pause), and moves on from the resume's own sample: every step after the
// resume, and a point measurement asked for then, stand where the trolley was less the track it travelled while
// paused. Nothing is told.
TEST(CoreCommandMomentTest, APauseSentWhileTheDataThreadIsHeldFreezesTheTrackWhereTheTrolleyWas)
{
    const auto heldBeforePause = std::chrono::milliseconds(2500);
    const auto heldAfterPause = std::chrono::milliseconds(1500);
    const auto pausedAfterHold = std::chrono::milliseconds(1000);
    const auto travelAfterResume = std::chrono::milliseconds(1500);
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    const Hold data(folder, "data");
    std::vector<std::string> told;
    {
        CoreProcess core(folder, "/meas", ThreadHeldWhile(kDataThreadName, data.Holding(), data.Mark()));
        GuiOperator gui(core);
        ASSERT_NO_FATAL_FAILURE(MeasureThenHold(gui, data));
        std::this_thread::sleep_for(heldBeforePause);
        const pb::SuccessResponse asked = InsertEvents(gui, {TrackEvent("PointMeasurement", "at the pause")});
        const pb::SuccessResponse paused = gui.Command(pb::mc_CommandPauseMeasurement, PauseCommand(true));
        std::this_thread::sleep_for(heldAfterPause);
        data.End();
        ASSERT_TRUE(asked.wasactionsuccessful()) << Reason(asked);
        ASSERT_TRUE(paused.wasactionsuccessful()) << Reason(paused);
        ASSERT_TRUE(SetPaused(gui, true)) << gui.NotificationText();
        std::this_thread::sleep_for(pausedAfterHold);
        const pb::SuccessResponse noted = InsertEvents(gui, {TrackEvent("Note", "in the pause")});
        ASSERT_TRUE(noted.wasactionsuccessful()) << Reason(noted);
        ASSERT_TRUE(SetPaused(gui, false)) << gui.NotificationText();
        std::this_thread::sleep_for(travelAfterResume);
        // The one before is stored once the resume is taken: a further request waits for it.
        pb::SuccessResponse after;
        ASSERT_TRUE(WaitUntil(
            [&] {
                after = InsertEvents(gui, {TrackEvent("PointMeasurement", "after the resume")});
                return after.wasactionsuccessful();
            },
            kStopWithinMs, std::chrono::milliseconds(20)))
            << Reason(after);
        ASSERT_TRUE(gui.WaitForRecords("PointMeasurement", "pmln", 2, kStopWithinMs)) << gui.NotificationText();
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        told = NoticesOfLoss(gui);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = folder.Measurements()[0];
    const ReadEvent atThePause = TheStored(measurement, "PointMeasurement", "at the pause");
    const ReadEvent afterTheResume = TheStored(measurement, "PointMeasurement", "after the resume");
    const ReadEvent inThePause = TheStored(measurement, "Note", "in the pause");
    // Where the trolley was at the pause: the request right before it took its T there.
    const double pauseSample = TOf(atThePause);
    const std::string log = folder.MainLogText();
    SCOPED_TRACE(::testing::Message() << "the point measurement asked right before the pause has T " << pauseSample
                                      << "; the log names the pause's card sample " << AcceptedAt(log, "Pause")
                                      << " and the resume's " << AcceptedAt(log, "Resume"));
    EXPECT_NEAR(pauseSample, AcceptedAt(log, "Pause"), kSamplesBetweenTwoRequests);
    const double pausedAt = TrackPositionOfSample(pauseSample - 1.0);
    EXPECT_NEAR(pausedAt, std::stod(inThePause.distance), kStepMetres) << "the Note sent during the pause";
    EXPECT_NEAR(pausedAt, std::stod(atThePause.distance), kStepMetres) << "the point measurement at the pause";
    const double resumeSample = AcceptedAt(log, "Resume");
    ASSERT_GT(resumeSample, pauseSample) << "the log names no resume's card sample";
    // From the resume on, the track is the card's travel less what it travelled while paused.
    const double pausedSamples = resumeSample - pauseSample;
    EXPECT_NEAR(TrackPositionOfSample(TOf(afterTheResume) - pausedSamples), std::stod(afterTheResume.distance),
                kStepMetres)
        << "the point measurement after the resume";
    const std::vector<double> counts = StoredEncoderCounts(measurement);
    int stepsAfterTheResume = 0;
    for (std::size_t step = 0; step < counts.size(); ++step) {
        if (counts[step] <= resumeSample)
            continue;
        ++stepsAfterTheResume;
        // A step ends with the sample that completes it less one: its last sample lies within the step's track.
        const double end = TrackPositionOfSample(counts[step] - pausedSamples);
        EXPECT_NEAR((static_cast<double>(step) + 1.0) * kStepMetres, end, kStepMetres)
            << "step " << step << " ends with card sample " << counts[step];
    }
    EXPECT_GE(stepsAfterTheResume, 4);
    EXPECT_TRUE(told.empty()) << told.front() << " and " << told.size() - 1 << " more";
}

// A stop sent while the data thread has been held for seconds: the run ends where the trolley was when the stop was
// accepted, its steps made once the data thread runs again, not where the held data thread was. The point
// measurement asked for right before the stop is made from its own samples at the stop and stands there too.
// Nothing is lost, nothing is told.
TEST(CoreCommandMomentTest, AStopSentWhileTheDataThreadIsHeldEndsTheRunWhereTheTrolleyWas)
{
    const auto heldBeforeStop = std::chrono::milliseconds(3000);
    const auto heldAfterStop = std::chrono::milliseconds(1000);
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    const Hold data(folder, "data");
    std::vector<std::string> told;
    {
        CoreProcess core(folder, "/meas", ThreadHeldWhile(kDataThreadName, data.Holding(), data.Mark()));
        GuiOperator gui(core);
        ASSERT_NO_FATAL_FAILURE(MeasureThenHold(gui, data));
        std::this_thread::sleep_for(heldBeforeStop);
        const pb::SuccessResponse asked = InsertEvents(gui, {TrackEvent("PointMeasurement", "at the stop")});
        const pb::SuccessResponse stopped = gui.Command(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement());
        std::this_thread::sleep_for(heldAfterStop);
        data.End();
        ASSERT_TRUE(asked.wasactionsuccessful()) << Reason(asked);
        ASSERT_TRUE(stopped.wasactionsuccessful()) << Reason(stopped);
        ASSERT_TRUE(gui.WaitForState("HWUp", kStopWithinMs)) << gui.NotificationText();
        told = NoticesOfLoss(gui);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = folder.Measurements()[0];
    const double stopSample = AcceptedAt(folder.MainLogText(), "Stop");
    const ReadEvent atTheStop = TheStored(measurement, "PointMeasurement", "at the stop");
    const std::vector<double> counts = StoredEncoderCounts(measurement);
    ASSERT_FALSE(counts.empty());
    SCOPED_TRACE(::testing::Message() << "stop accepted at card sample " << stopSample << ", the point measurement "
                                      << "asked right before it has T " << TOf(atTheStop) << "; "
                                      << counts.size() << " steps stored, the last ending with card sample "
                                      << counts.back());
    EXPECT_NEAR(TOf(atTheStop), stopSample, kSamplesBetweenTwoRequests);
    const double stoppedAt = TrackPositionOfSample(TOf(atTheStop));
    EXPECT_NEAR(stoppedAt, static_cast<double>(counts.size()) * kStepMetres, 2.0 * kStepMetres)
        << "the run's steps reach the trolley's place at the stop";
    EXPECT_LT(counts.back(), stopSample) << "no step holds a sample the card took after the stop was accepted";
    EXPECT_NEAR(stoppedAt, std::stod(atTheStop.distance), kStepMetres) << "the point measurement at the stop";
    EXPECT_TRUE(told.empty()) << told.front() << " and " << told.size() - 1 << " more";
}

// Marks sent once a second run began, while the card's thread has not yet emptied the ring of the run before for it,
// and the data thread then held for seconds: the ring has long passed the index of the run before's next sample when
// the data thread places them. They came before every sample of their run and stand at its start; a point
// measurement is made from the run's first samples. Nothing is told of their place.
TEST(CoreCommandMomentTest, MarksSentBeforeTheCardStartedTheRunsRingStandAtItsStartHoweverLateTheyArePlaced)
{
    const int64_t stepsOfTheRunBefore = 4;
    const auto dataThreadStarts = std::chrono::milliseconds(1000);
    const auto dataThreadHeld = std::chrono::milliseconds(4000);
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    const Hold card(folder, "card");
    const Hold data(folder, "data");
    std::vector<std::string> told;
    {
        CoreProcess core(folder, "/meas",
                         TwoThreadsHeldWhile("BRX01", card.Holding(), card.Mark(), kDataThreadName, data.Holding(),
                                             data.Mark()));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_NO_FATAL_FAILURE(gui.HwUp());
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
        ASSERT_TRUE(gui.WaitForStepRecords(stepsOfTheRunBefore)) << gui.NotificationText();
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        ASSERT_NO_FATAL_FAILURE(card.Begin());
        const pb::SuccessResponse started =
            gui.Command(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart());
        ASSERT_TRUE(started.wasactionsuccessful()) << Reason(started);
        std::this_thread::sleep_for(dataThreadStarts);
        const pb::SuccessResponse accepted =
            InsertEvents(gui, {TrackEvent("Note", "at the start"), TrackEvent("PointMeasurement", "at the start")});
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        // Held at its first sleep once the card measures: before it has made the run's first step.
        data.Ask();
        card.End();
        ASSERT_TRUE(WaitUntilExists(data.Mark(), kStopWithinMs)) << "the data thread was not held";
        std::this_thread::sleep_for(dataThreadHeld);
        data.End();
        ASSERT_TRUE(gui.WaitForRecords("PointMeasurement", "pmln", 1, kStopWithinMs)) << gui.NotificationText();
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        told = NoticesOfLoss(gui);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(2u, measurements.size());
    const ReadEvent note = TheStored(measurements[1], "Note", "at the start");
    EXPECT_EQ("0", note.sampleIndex) << "at Distance " << note.distance;
    EXPECT_NEAR(0.0, std::stod(note.distance), kStepMetres);
    const ReadEvent point = TheStored(measurements[1], "PointMeasurement", "at the start");
    EXPECT_EQ(0.0, WindowOf(point).first) << "made of the run's first samples";
    EXPECT_EQ("0", point.sampleIndex) << "at Distance " << point.distance;
    EXPECT_TRUE(told.empty()) << told.front() << " and " << told.size() - 1 << " more";
}
#endif
