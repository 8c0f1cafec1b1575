// Where a point measurement stands and what its record holds when the data thread runs behind the card: the real
// program on the shipped simulated trolley. A point measurement is made of T, the first card sample from its
// request on, the sample before it and the 99 after it; it stands at T's track position (its event's Distance, its
// pmln and its pmkm), however far behind the card the data thread is when it makes the record, and it holds its own
// samples, however long a pause keeps it from being stored. The data thread is held between two of its passes
// (a preloaded library stops it at a sleep while a file exists), or the run is paused while the card goes on.
#include "support/CardSampleWindows.h"
#include "support/GuiRequests.h"
#include "support/HeldThread.h"
#include "support/LiveSteps.h"
#include "support/RealCore.h"
#include "support/StoredEvents.h"
#include "support/StoredValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

const int kStopWithinMs = 60000;
const double kStepMetres = 0.25;
// The simulated trolley's step spans some 62 card samples.
const double kSamplesPerStep = kStepMetres / kCardSampleMetres;
// The card's ring holds that many samples (the data model's device rings): about 4 s of the shipped card at its
// most, 250 samples a second.
const double kCardRingSamples = 1024.0;
// A point measurement's own window: the sample before T and the hundred from T.
const double kWindowSamples = 101.0;
// Where the run starts on the line, in metres: a point measurement's pmkm lies that far beyond its pmln.
const double kStartKm = 1000.0;

pb::CommandStartMeasurement StartAtTheStartKm()
{
    pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
    start.mutable_userinfo()->set_startkm(kStartKm);
    return start;
}

// Every notice that tells a loss, a point measurement placed or made of samples not its own, or an event placed
// elsewhere than where it was sent.
std::vector<std::string> NoticesOfLoss(const GuiOperator& gui)
{
    std::vector<std::string> told;
    for (const std::string& line : gui.Notifications())
        if (line.find("lost") != std::string::npos || line.find("The point measurement") != std::string::npos ||
            line.find("is placed") != std::string::npos)
            told.push_back(line);
    return told;
}

// The one point measurement stored in the measurement, with the text it was asked with.
void TheOnePointMeasurement(const std::string& measurement, const std::string& text, ReadEvent& point)
{
    const std::vector<ReadEvent> points = Having(StoredEvents(measurement), "PointMeasurement");
    ASSERT_EQ(1u, points.size()) << measurement;
    point = points[0];
    EXPECT_EQ(text, point.description);
}

// The record holds its own window, T-1 to T+99, one run of consecutive samples.
void ExpectItsOwnWindow(const CardWindow& window)
{
    EXPECT_EQ(kWindowSamples, window.Samples()) << "samples " << window.first << " .. " << window.last;
    EXPECT_EQ(window.first + (kWindowSamples - 1.0) / 2.0, window.mean)
        << "samples " << window.first << " .. " << window.last;
}

// The point measurement's event and results stand at the track position, within a step, and its event on the step
// that holds its Distance.
void ExpectPlacedAt(const ReadEvent& point, double position)
{
    const double distance = std::stod(point.distance);
    EXPECT_NEAR(position, distance, kStepMetres) << "its Distance";
    EXPECT_NEAR(position, std::stod(point.resultOf.at("pmln")), kStepMetres) << "its pmln";
    EXPECT_NEAR(position, std::stod(point.resultOf.at("pmkm")) - kStartKm, kStepMetres) << "its pmkm";
    EXPECT_EQ(std::to_string(static_cast<long long>(std::trunc(distance / kStepMetres))), point.sampleIndex)
        << "its step, for the Distance " << point.distance;
}

}  // namespace

#ifdef TVK_HOLD_THREAD_AT_SLEEP
// A point measurement asked for while the data thread is held, for a time well within the card's ring: T is taken a
// second into the hold, and the data thread makes its record once it runs again, when the card has moved the trolley
// two seconds on (nearly 2 m of track). The point measurement stands where T was taken, its record of its own window;
// a Note sent with it stands there too, not where the held data thread was; nothing is lost, nothing is told.
TEST(CorePointMeasurementPlaceTest, APointMeasurementAskedWhileTheDataThreadIsHeldStandsWhereItsWindowWasTaken)
{
    const auto beforeRequest = std::chrono::milliseconds(1000);
    const auto heldAfterRequest = std::chrono::milliseconds(2000);
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    std::vector<std::string> toldOfLoss;
    {
        CoreProcess core(folder, "/meas", ThreadHeldWhile(kDataThreadName, holding, heldMark));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_NO_FATAL_FAILURE(gui.HwUp());
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement(StartAtTheStartKm()));
        ASSERT_TRUE(gui.WaitForStepRecords(3)) << gui.NotificationText();
        std::ofstream(holding).put('1');
        ASSERT_TRUE(WaitUntilExists(heldMark, kStopWithinMs)) << "the data thread was not held";
        std::this_thread::sleep_for(beforeRequest);
        const pb::SuccessResponse accepted =
            InsertEvents(gui, {TrackEvent("PointMeasurement", "pole 17"), TrackEvent("Note", "at pole 17")});
        std::this_thread::sleep_for(heldAfterRequest);
        EXPECT_EQ(0, std::remove(holding.c_str()));
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        // Its record made mid-run, not at the stop.
        EXPECT_TRUE(gui.WaitForRecords("PointMeasurement", "pmln", 1, kStopWithinMs)) << gui.NotificationText();
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        LetNoticesArrive(gui);
        toldOfLoss = NoticesOfLoss(gui);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    ReadEvent point;
    ASSERT_NO_FATAL_FAILURE(TheOnePointMeasurement(folder.Measurements()[0], "pole 17", point));
    const CardWindow window = WindowOf(point);
    const double t = window.first + 1.0;
    SCOPED_TRACE(::testing::Message() << "record of the card samples " << window.first << " .. " << window.last
                                      << ", T at " << TrackPositionOfSample(t) << " m; stored at Distance "
                                      << point.distance << ", pmln " << point.resultOf["pmln"] << ", pmkm "
                                      << point.resultOf["pmkm"] << ", step " << point.sampleIndex);
    ExpectItsOwnWindow(window);
    ExpectPlacedAt(point, TrackPositionOfSample(t));
    const std::vector<ReadEvent> notes = Having(StoredEvents(folder.Measurements()[0]), "Note");
    ASSERT_EQ(1u, notes.size());
    const double noteDistance = std::stod(notes[0].distance);
    EXPECT_NEAR(TrackPositionOfSample(t), noteDistance, kStepMetres) << "the Note's Distance";
    EXPECT_EQ(std::to_string(static_cast<long long>(std::trunc(noteDistance / kStepMetres))), notes[0].sampleIndex)
        << "the Note's step, for its Distance " << notes[0].distance;
    EXPECT_TRUE(toldOfLoss.empty()) << toldOfLoss.front() << " and " << toldOfLoss.size() - 1 << " more";
}
#endif

#ifdef TVK_HOLD_THREAD_AT_SLEEP
namespace {

// The log tells a record made of samples after its window as it is stored.
const int kRecordLoggedWithinMs = 5000;

// The distance resampler's track of the card samples it reads (the run-time variable "DebugTVKReamplerTrack"): a
// line for each sample at a new position, each one while the trolley moves.
void TrackTheSamplesRead(const CoreDataFolder& folder)
{
    folder.ReplaceInConfig("    <Variables>\n    </Variables>\n    <Setting>",
                           "    <Variables>\n        <Variable Name=\"DebugTVKReamplerTrack\" Units=\"\">1</Variable>\n"
                           "    </Variables>\n    <Setting>");
}

// Whether the distance resampler read the card sample, as its track logs it ("TVK:DomainValue : <position> m,
// <step start> m, <step>, <sample>").
bool TheDistanceResamplerRead(const std::string& log, double sample)
{
    const std::string ending = ", " + std::to_string(static_cast<long long>(sample));
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("TVK:DomainValue : ", 0) == 0 && line.size() > ending.size() &&
            line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

// Where a hold of the data thread came, from what the log tells of one point measurement.
enum class HoldOutcome {
    TooShort,     // the card did not go round its ring: the distance resampler lost nothing
    TooEarly,     // the distance resampler had not read T yet: it lost T too
    TooLate,      // the window was complete before the hold: the record holds it whole
    AfterTRead,   // T read, the window lapped
};

// Holds the data thread from its sleep-th sleep after the request's answer for that long, and tells where the hold
// came for the point measurement asked with that text; window is its own window where the card lapped it.
HoldOutcome HoldAfterTheRequest(CoreDataFolder& folder, GuiOperator& gui, const std::string& name, int sleep,
                                std::chrono::milliseconds held, LappedRecord& window)
{
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    const std::string lossLogged = " records of BRX01 [";  // a loss of the card's samples
    const std::size_t logBefore = folder.MainLogText().size();
    const pb::SuccessResponse accepted =
        InsertEvents(gui, {TrackEvent("PointMeasurement", name), TrackEvent("Note", "at " + name)});
    // Written whole before it exists: the held thread reads the number once it finds the file.
    std::ofstream(holding + ".new") << sleep;
    EXPECT_EQ(0, std::rename((holding + ".new").c_str(), holding.c_str()));
    EXPECT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
    EXPECT_TRUE(WaitUntilExists(heldMark, kStopWithinMs)) << "the data thread was not held";
    std::this_thread::sleep_for(held);
    EXPECT_EQ(0, std::remove(holding.c_str()));
    EXPECT_EQ(0, std::remove(heldMark.c_str()));
    const bool lapped =
        WaitUntil([&] { return LappedRecordOf(folder.MainLogText(), name, window); }, kRecordLoggedWithinMs);
    const std::string log = folder.MainLogText();
    if (log.find(lossLogged, logBefore) == std::string::npos)
        return HoldOutcome::TooShort;
    if (!lapped)
        return HoldOutcome::TooLate;
    return TheDistanceResamplerRead(log, window.T()) ? HoldOutcome::AfterTRead : HoldOutcome::TooEarly;
}

}  // namespace

// The data thread reads T's track position, then is held well past the card's ring before the point measurement's
// window is complete. Run again, the distance resampler reads the card's whole ring in one pass before the
// point-measurement resampler has its turn, and the card has given the window away: the record is made of the nearest
// samples held after it and told so, truly. It stands where T was taken, a Note sent with it too, and nothing tells
// their place lost. Where the
// hold comes depends on the machine's pace: one that came before the distance resampler read T (T's place is then
// truly lost, and told), after the window was complete, or too short to lap the card's ring is followed by another
// point measurement, held from a later or earlier pass, or longer.
TEST(CorePointMeasurementPlaceTest, APointMeasurementLappedOnceItsPositionWasReadStandsThere)
{
    const int attempts = 10;
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    ASSERT_NO_FATAL_FAILURE(TrackTheSamplesRead(folder));
    std::string lapped;
    LappedRecord window;
    std::vector<std::string> told;
    {
        CoreProcess core(folder, "/meas",
                         ThreadHeldWhile(kDataThreadName, folder.Path("hold-the-data-thread"),
                                         folder.Path("data-thread-held")));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_NO_FATAL_FAILURE(gui.HwUp());
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement(StartAtTheStartKm()));
        ASSERT_TRUE(gui.WaitForStepRecords(3)) << gui.NotificationText();
        // The sleep to hold at is searched between one that came too early and one that came too late.
        int tooEarly = 0;
        int tooLate = 0;
        int sleep = 20;
        auto held = std::chrono::milliseconds(8000);  // two rings of the card at its pace
        for (int asked = 1; asked <= attempts && lapped.empty(); ++asked) {
            const std::string name = "pole " + std::to_string(17 + asked);
            const HoldOutcome outcome = HoldAfterTheRequest(folder, gui, name, sleep, held, window);
            ASSERT_TRUE(gui.WaitForRecords("PointMeasurement", "pmln", asked, kStopWithinMs))
                << gui.NotificationText();
            if (outcome == HoldOutcome::AfterTRead)
                lapped = name;
            else if (outcome == HoldOutcome::TooShort)
                held *= 2;
            else if (outcome == HoldOutcome::TooEarly)
                tooEarly = sleep;
            else
                tooLate = sleep;
            sleep = tooLate == 0 ? sleep * 2 : (tooEarly + tooLate + 1) / 2;
        }
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        LetNoticesArrive(gui);
        told = gui.Notifications();
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_FALSE(lapped.empty()) << "no point measurement's window was lapped after its T was read, in " << attempts
                                 << " holds";
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::vector<ReadEvent> points = Having(StoredEvents(folder.Measurements()[0]), "PointMeasurement");
    const auto point = std::find_if(points.begin(), points.end(),
                                    [&](const ReadEvent& event) { return event.description == lapped; });
    ASSERT_NE(points.end(), point) << lapped;
    SCOPED_TRACE(::testing::Message() << lapped << ": own window " << window.ownFirst << " .. " << window.ownLast
                                      << ", T at " << TrackPositionOfSample(window.T()) << " m; stored at Distance "
                                      << point->distance << ", pmln " << point->resultOf.at("pmln"));
    ExpectPlacedAt(*point, TrackPositionOfSample(window.T()));
    const std::string samplesLost = "The point measurement \"" + lapped +
                                    "\" holds the values of card samples taken after its window: the samples of its "
                                    "window were lost.";
    EXPECT_NE(told.end(), std::find_if(told.begin(), told.end(), [&](const std::string& line) {
                  return line.rfind(samplesLost, 0) == 0;
              })) << ::testing::PrintToString(told);
    const std::vector<ReadEvent> notes = Having(StoredEvents(folder.Measurements()[0]), "Note");
    const auto note = std::find_if(notes.begin(), notes.end(),
                                   [&](const ReadEvent& event) { return event.description == "at " + lapped; });
    ASSERT_NE(notes.end(), note) << lapped;
    EXPECT_NEAR(TrackPositionOfSample(window.T()), std::stod(note->distance), kStepMetres) << "the Note's Distance";
    for (const std::string& line : told) {
        EXPECT_EQ(std::string::npos, line.find("\"" + lapped + "\" is placed")) << line;
        EXPECT_EQ(std::string::npos, line.find("\"at " + lapped + "\" is placed")) << line;
    }
}
#endif

// A point measurement asked for during a pause that outlasts the card's ring: by the resume the card has given the
// window's samples to newer ones. Its record was taken while the card held them: it holds its own window, is stored
// once, where the trolley paused, and nothing is told lost. The pause lasts long enough for the card to take twice
// its ring after the window at the pace it kept before the pause (the simulated card slows on a busy machine).
TEST(CorePointMeasurementPlaceTest, APointMeasurementAskedDuringAPauseLongerThanTheCardsRingHoldsItsOwnWindow)
{
    const int64_t paceFromStep = 3;
    const int64_t paceSteps = 5;
    const double pauseRings = 2.0;
    const auto shortestPause = std::chrono::seconds(6);
    const auto longestPause = std::chrono::seconds(30);
    const int64_t stepsAfterTheResume = 3;
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    std::vector<std::string> toldOfLoss;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_NO_FATAL_FAILURE(gui.HwUp());
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement(StartAtTheStartKm()));
        ASSERT_TRUE(gui.WaitForStepRecords(paceFromStep)) << gui.NotificationText();
        const auto paceFrom = std::chrono::steady_clock::now();
        ASSERT_TRUE(gui.WaitForStepRecords(paceFromStep + paceSteps)) << gui.NotificationText();
        const double paceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - paceFrom).count();
        const double samplesPerSecond = static_cast<double>(paceSteps) * kSamplesPerStep / paceSeconds;
        const auto pause = std::clamp(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(
                pauseRings * (kCardRingSamples + kWindowSamples) / samplesPerSecond)),
            std::chrono::milliseconds(shortestPause), std::chrono::milliseconds(longestPause));

        ASSERT_TRUE(SetPaused(gui, true)) << gui.NotificationText();
        const pb::SuccessResponse accepted =
            InsertEvents(gui, {TrackEvent("PointMeasurement", "paused pole"), TrackEvent("Note", "at the paused pole")});
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        std::this_thread::sleep_for(pause);
        GuiLink link(gui, "operator");
        const int64_t beforeTheResume = NewestStep(link);
        ASSERT_TRUE(SetPaused(gui, false)) << gui.NotificationText();
        EXPECT_TRUE(gui.WaitForRecords("PointMeasurement", "pmln", 1, kStopWithinMs)) << gui.NotificationText();
        // The step that holds the pause and those after it, made of samples taken after the resume.
        EXPECT_TRUE(gui.WaitForStepRecords(beforeTheResume + 1 + stepsAfterTheResume)) << gui.NotificationText();
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        LetNoticesArrive(gui);
        toldOfLoss = NoticesOfLoss(gui);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = folder.Measurements()[0];
    ReadEvent point;
    ASSERT_NO_FATAL_FAILURE(TheOnePointMeasurement(measurement, "paused pole", point));
    const CardWindow window = WindowOf(point);

    // The step that holds the pause holds the card samples from before the pause to after the resume: its greatest
    // encoder count jumps past the one before by the samples of the pause.
    const std::vector<double> counts = StoredEncoderCounts(measurement);
    ASSERT_GE(counts.size(), 2u) << measurement;
    std::size_t pauseStep = 1;
    for (std::size_t step = 2; step < counts.size(); ++step)
        if (counts[step] - counts[step - 1] > counts[pauseStep] - counts[pauseStep - 1])
            pauseStep = step;
    // The step's greatest count is at most a step's samples after the resume.
    const double resumedAtLeastAt = counts[pauseStep] - std::ceil(kSamplesPerStep);
    SCOPED_TRACE(::testing::Message() << "record of the card samples " << window.first << " .. " << window.last
                                      << ", the pause in step " << pauseStep << ", resumed at sample "
                                      << resumedAtLeastAt << " or later; stored at Distance " << point.distance
                                      << ", step " << point.sampleIndex);
    ExpectItsOwnWindow(window);
    // The case is the one meant: a record that names its own window shows that the card took a whole ring after it
    // before the resume.
    if (window.Samples() == kWindowSamples) {
        EXPECT_GT(resumedAtLeastAt - window.last, kCardRingSamples)
            << "the card did not take a whole ring after the window before the resume";
    }
    // It stands where the trolley paused, in that step: the track position does not move while the run is paused.
    ExpectPlacedAt(point, (static_cast<double>(pauseStep) + 0.5) * kStepMetres);
    // A Note sent with it stands there too, however long the pause lasted.
    const std::vector<ReadEvent> notes = Having(StoredEvents(measurement), "Note");
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(std::to_string(pauseStep), notes[0].sampleIndex) << "the Note's step, at Distance " << notes[0].distance;
    EXPECT_NEAR((static_cast<double>(pauseStep) + 0.5) * kStepMetres, std::stod(notes[0].distance), kStepMetres)
        << "the Note's Distance";
    EXPECT_TRUE(toldOfLoss.empty()) << toldOfLoss.front() << " and " << toldOfLoss.size() - 1 << " more";
}
