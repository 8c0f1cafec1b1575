// Every track event the core accepts is stored whole, at its place, in the run's events.xml, in what an
// evaluation core serves of it and in every batch replay of it; what the core cannot store so is refused at
// the request, with its reason. The real program on the shipped data folder, as an operator and an evaluator
// use it.
#include "support/BatchRun.h"
#include "support/CardSampleWindows.h"
#include "support/FolderListing.h"
#include "support/GuiEventFile.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"
#include "support/ServedRecords.h"
#include "support/HeldThread.h"
#include "support/ReEvaluation.h"
#include "support/StoredDataFiles.h"
#include "support/StoredEvents.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// Whether a point measurement was refused because the one before it is still being made or stored in the run.
bool RefusedForTheOneBefore(const std::string& reason)
{
    return reason.find("is still taking its card samples") != std::string::npos ||
           reason.find("the point measurement asked for before is still being stored") != std::string::npos;
}

const int kStopWithinMs = 60000;

// The events an evaluation core serves of the measurement, read back as a GUI reads them.
std::vector<ReadEvent> EvaluatedEvents(const CoreDataFolder& folder, const std::string& measurement)
{
    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    EXPECT_TRUE(gui.WaitForState("HWStandby"));
    gui.OpenMeasurement(Poco::Path(measurement).getFileName());
    pb::SignalKey key;
    key.set_domain("TVK");
    key.set_signalid("Events");
    key.set_israwdata(false);
    pb::RequestBufferedSignalRanges held;
    *held.add_signalkeys() = key;
    const auto ranges = gui.Client().Ask<pb::ResponseBufferedSignalDataRanges>(
        pb::mc_RequestBufferedSignalRanges, held, pb::mc_ResponseBufferedSignalDataRanges);
    ServedRecords served;
    for (const pb::SignalDataRange& range : ranges.signaldataranges()) {
        pb::RequestSignalData request;
        *request.add_signaldataranges() = range;
        const auto answer =
            gui.Client().Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData);
        for (const pb::SignalData& data : answer.signaldata())
            AddServedRecords(data, served);
    }
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    std::vector<ReadEvent> events;
    // Each event is served as an Events document of its own.
    for (const auto& record : served) {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(record.second.text.c_str(), kEventReadOptions)) << record.second.text;
        events.push_back(ReadStoredEvent(document.child("Events").child("EventList").child("Event")));
    }
    return events;
}

// The steps every signal file of the measurement holds (the fewest of them).
int StoredSteps(const std::string& measurement)
{
    int steps = -1;
    for (const std::string& file : DataFiles(measurement))
        if (file.find("/Signal_") != std::string::npos) {
            const int records = RecordsIn(file);
            steps = steps < 0 ? records : std::min(steps, records);
        }
    return steps;
}

// Starts a measurement on a core in HW up, lets it take the steps, then stops it and waits for HW up again.
template <typename During>
void MeasureSteps(GuiOperator& gui, int64_t steps, During during)
{
    gui.StartMeasurement();
    ASSERT_TRUE(gui.WaitForStepRecords(steps)) << gui.NotificationText();
    during();
    gui.StopMeasurement();
    ASSERT_TRUE(gui.WaitForState("HWUp", kStopWithinMs)) << gui.NotificationText();
}

// Runs a core on the folder with its hardware up for one measurement of a few steps around what the operator
// does during it; the core quits after the stop.
void MeasureOneRun(const CoreDataFolder& folder, const std::function<void(GuiOperator&)>& during)
{
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    MeasureSteps(gui, 3, [&] { during(gui); });
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

// Checks the events of measurement as each later reader sees them: events.xml, the GUI's event file, an
// evaluation core, and events.xml again after a batch run of the folder has written it anew.
template <typename Check>
void CheckEveryReading(const CoreDataFolder& folder, const std::string& measurement, Check check)
{
    {
        SCOPED_TRACE("events.xml");
        check(StoredEvents(measurement));
    }
    {
        SCOPED_TRACE("the GUI's event file");
        check(GuiFileEvents(measurement));
    }
    {
        SCOPED_TRACE("evaluation core");
        check(EvaluatedEvents(folder, measurement));
    }
    const BatchRun batch = RunBatch(folder, {"/input:" + Poco::Path(measurement).getFileName()});
    ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
    SCOPED_TRACE("after a batch run");
    check(StoredEvents(measurement));
}

}  // namespace

// A Note whose stored form the event channel's record cannot carry (its escapes make it 18,000 bytes) is
// refused with the limit and its length, and nothing of it is kept: the run and the three after it on the
// same core store every step and every accepted Note. A Note a few bytes short of the limit is stored whole,
// in events.xml and in the GUI's event file.
TEST(CoreEventStorageTest, ANoteTooLongForItsRecordIsRefusedWithItsReasonAndEveryLaterRunKeepsItsSteps)
{
    std::string marks;
    for (int i = 0; i < 2000; ++i)
        marks += "&lt;&amp;";
    std::string longButFitting;
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        MeasureSteps(gui, 3, [&] {
            const pb::SuccessResponse refused = InsertEvents(gui, {TrackEvent("Note", marks)});
            EXPECT_FALSE(refused.wasactionsuccessful());
            EXPECT_NE(std::string::npos, Reason(refused).find("too long")) << Reason(refused);
            EXPECT_NE(std::string::npos, Reason(refused).find("takes 18")) << "the length: " << Reason(refused);
            EXPECT_NE(std::string::npos, Reason(refused).find("8192")) << "the limit: " << Reason(refused);
            // The refusal of a plain text tells what the rest of the event takes: a Note a few bytes short of
            // the limit is accepted and stored whole. The rest holds the distance at the insertion, whose text
            // grows from "0" to up to 17 significant digits with a sign, point and exponent between the two
            // inserts: the Note leaves room for the longest.
            const std::string probe(9000, 'x');
            const std::string reason = Reason(InsertEvents(gui, {TrackEvent("Note", probe)}));
            std::smatch numbers;
            ASSERT_TRUE(std::regex_search(reason, numbers, std::regex("takes ([0-9]+) bytes.* at most ([0-9]+) fit")))
                << reason;
            const int rest = std::stoi(numbers[1]) - static_cast<int>(probe.size());
            const int longestDistanceText = 24;
            longButFitting.assign(static_cast<std::size_t>(std::stoi(numbers[2]) - rest - longestDistanceText), 'x');
            const pb::SuccessResponse fitting = InsertEvents(gui, {TrackEvent("Note", longButFitting)});
            EXPECT_TRUE(fitting.wasactionsuccessful()) << Reason(fitting);
        });
        for (int run = 1; run <= 3; ++run)
            MeasureSteps(gui, 3, [&] {
                const std::string note = TrackEvent("Note", "run " + std::to_string(run));
                const pb::SuccessResponse accepted = InsertEvents(gui, {note});
                EXPECT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
                ASSERT_TRUE(gui.WaitForStepRecords(6));
            });
        EXPECT_FALSE(gui.WasTold("Error")) << gui.NotificationText();
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(4u, measurements.size());
    for (std::size_t run = 0; run < measurements.size(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_GE(StoredSteps(measurements[run]), 3);
        const std::vector<ReadEvent> notes = Having(StoredEvents(measurements[run]), "Note");
        EXPECT_EQ(1u, notes.size());
        if (notes.size() == 1u) {
            EXPECT_EQ(run == 0 ? longButFitting : "run " + std::to_string(run), notes[0].description);
        }
    }
    const std::string eventFile = CoreDataFolder::ReadText(measurements[0] + "/Channel_TVK_GUI01_event_000.dat");
    EXPECT_EQ(kDataFileHeadBytes + 8192u, eventFile.size());
    EXPECT_NE(std::string::npos, eventFile.find(longButFitting + "</Description>"));
}

// A run whose stop cannot write its files (the disk is full at the last flush) is over all the same: the
// next run of the core stores its own events only, none of the failed one's.
TEST(CoreEventStorageTest, ARunWhoseStopFailedLeavesNoneOfItsEventsToTheNextRun)
{
    const long long roomyDiskBytes = 1LL << 30;
    CoreDataFolder folder;
    // Without the camera profiles' records every record of a short run waits for the stop's flush.
    for (const char* profile : {"pPowerProfileRight", "pPowerProfileLeft"})
        folder.ReplaceInConfig(std::string("SaveMask=\"0x0002\">") + profile,
                               std::string("SaveMask=\"0x0000\">") + profile);
    {
        CoreProcess core(folder, "/meas", {}, {}, roomyDiskBytes);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        ASSERT_TRUE(gui.WaitForAStepRecord());
        EXPECT_TRUE(InsertEvents(gui, {TrackEvent("Note", "failed run")}).wasactionsuccessful());
        ASSERT_TRUE(gui.WaitForStepRecords(4));
        ASSERT_TRUE(core.ChangeFileSizeLimit(static_cast<long long>(kDataFileHeadBytes)));
        gui.StopMeasurement();
        EXPECT_TRUE(gui.WaitUntilTold("Error during stop of measurement!", kStopWithinMs)) << gui.NotificationText();
        ASSERT_TRUE(gui.WaitForState("HWUp", kStopWithinMs));
        ASSERT_TRUE(core.ChangeFileSizeLimit(roomyDiskBytes));
        MeasureSteps(gui, 3, [&] {
            EXPECT_TRUE(InsertEvents(gui, {TrackEvent("Note", "next run")}).wasactionsuccessful());
            ASSERT_TRUE(gui.WaitForStepRecords(6));
        });
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(2u, measurements.size());
    const std::vector<ReadEvent> notes = Having(StoredEvents(measurements[1]), "Note");
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ("next run", notes[0].description);
    EXPECT_EQ(1, RecordsIn(measurements[1] + "/Channel_TVK_GUI01_event_000.dat"));
}

// 200 Notes within a second, a hundred of them in one command: each is in events.xml, served by an
// evaluation core and kept by a batch run of the folder, however many share a step.
TEST(CoreEventStorageTest, TwoHundredNotesInASecondAreAllStoredEvaluatedAndReplayed)
{
    CoreDataFolder folder;
    MeasureOneRun(folder, [&](GuiOperator& gui) {
        std::vector<std::string> hundred;
        for (int i = 0; i < 100; ++i)
            hundred.push_back(TrackEvent("Note", "note " + std::to_string(i)));
        const pb::SuccessResponse together = InsertEvents(gui, hundred);
        EXPECT_TRUE(together.wasactionsuccessful()) << Reason(together);
        for (int i = 100; i < 200; ++i) {
            const pb::SuccessResponse alone = InsertEvents(gui, {TrackEvent("Note", "note " + std::to_string(i))});
            EXPECT_TRUE(alone.wasactionsuccessful()) << Reason(alone);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = folder.Measurements()[0];
    const auto expectEveryNote = [](const std::vector<ReadEvent>& events) {
        const std::vector<ReadEvent> notes = Having(events, "Note");
        ASSERT_EQ(200u, notes.size());
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ("note " + std::to_string(i), notes[static_cast<std::size_t>(i)].description);
    };
    CheckEveryReading(folder, measurement, expectEveryNote);
}

// A point measurement is made from the card samples that follow its request: a stop right after the request
// comes before they have all come, and the stop makes it from the samples held, so that the accepted request
// is stored with its results.
// Records one measurement of a few steps whose events are asked for in one command right before its stop.
void RecordEventsAskedForAtTheStop(CoreDataFolder& folder, const std::vector<std::string>& events)
{
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    MeasureSteps(gui, 3, [&] {
        const pb::SuccessResponse accepted = InsertEvents(gui, events);
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
    });
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

TEST(CoreEventStorageTest, APointMeasurementRequestedAtTheStopIsStored)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(
        RecordEventsAskedForAtTheStop(folder, {TrackEvent("PointMeasurement", "pole at the stop")}));
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::vector<ReadEvent> stored = Having(StoredEvents(folder.Measurements()[0]), "PointMeasurement");
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("pole at the stop", stored[0].description);
    EXPECT_GT(stored[0].results, 0);
}

// A point measurement asked for right before the stop: the stop may come before the card has taken the hundred
// samples that follow the request, or before it has taken any. Its record runs from T-1, the card's newest
// sample when the request came, to T+99 or to the card's newest sample at the stop, whichever comes first; never
// from further back, which describes the track behind the place asked about. T is at least the note's sample, the
// first the card took after the note sent before the request. Every case the timing gives is held to that rule.
TEST(CoreEventStorageTest, APointMeasurementRequestedRightBeforeTheStopStartsAtTheSampleBeforeTheRequest)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    // The note, accepted first, stands at the first card sample taken after it was sent (or where the run stopped).
    ASSERT_NO_FATAL_FAILURE(RecordEventsAskedForAtTheStop(
        folder, {TrackEvent("Note", "before"), TrackEvent("PointMeasurement", "pole at the stop")}));
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::vector<ReadEvent> events = StoredEvents(folder.Measurements()[0]);
    const std::vector<ReadEvent> notes = Having(events, "Note");
    const std::vector<ReadEvent> points = Having(events, "PointMeasurement");
    ASSERT_EQ(1u, notes.size());
    ASSERT_EQ(1u, points.size());
    const double beforeRequest = CardSampleAt(notes[0].distance);
    const double atCompletion = CardSampleAt(points[0].resultOf.at("pmln"));
    const CardWindow window = WindowOf(points[0]);
    SCOPED_TRACE(::testing::Message() << "note at sample " << beforeRequest << ", completion at sample "
                                      << atCompletion << ", record of samples " << window.first << " .. "
                                      << window.last);
    EXPECT_GE(window.first + 1.0, beforeRequest) << "no sample from before the card's newest at the request";
    EXPECT_GE(window.Samples(), 1.0);
    EXPECT_LE(window.Samples(), 101.0) << "the sample before the request and at most the hundred from it";
    EXPECT_EQ(std::floor((window.first + window.last) / 2.0), window.mean) << "one run of consecutive samples";
    if (window.Samples() < 101.0) {
        // Made at the stop: it runs to the card's newest sample, which is at least where the run stopped.
        EXPECT_GE(window.last, atCompletion);
    }
}

// A mid-run point measurement takes the card sample before T, the first the card took from the request on, and
// the hundred from T: 101 samples, T not before the note sent right before the request, which stands at the first
// sample the card took after it was sent.
TEST(CoreEventStorageTest, AMidRunPointMeasurementTakesTheSampleBeforeTheRequestAndTheHundredFromIt)
{
    const int requests = 10;
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    MeasureOneRun(folder, [&](GuiOperator& gui) {
        for (int i = 0; i < requests; ++i) {
            const std::vector<std::string> asked = {TrackEvent("Note", "before " + std::to_string(i)),
                                                    TrackEvent("PointMeasurement", "pole " + std::to_string(i))};
            pb::SuccessResponse answer = InsertEvents(gui, asked);
            // Until the one before is stored, the request is refused, and the note stays out with it: both
            // are asked for again, so that the note stays right before its point measurement.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWithinMs);
            while (!answer.wasactionsuccessful() && std::chrono::steady_clock::now() < deadline) {
                ASSERT_TRUE(RefusedForTheOneBefore(Reason(answer))) << Reason(answer);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                answer = InsertEvents(gui, {asked[1]});
                if (answer.wasactionsuccessful())
                    break;
            }
            ASSERT_TRUE(answer.wasactionsuccessful()) << Reason(answer);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
        // The last one's record made of its hundred samples, mid-run, not at the stop: the simulated card slows with
        // the machine's load, so the test waits for the record, not for the time the samples take.
        ASSERT_TRUE(gui.WaitForRecords("PointMeasurement", "pmln", requests, kStopWithinMs)) << gui.NotificationText();
    });
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::vector<ReadEvent> events = StoredEvents(folder.Measurements()[0]);
    const std::vector<ReadEvent> points = Having(events, "PointMeasurement");
    ASSERT_EQ(static_cast<std::size_t>(requests), points.size());
    // Each point measurement's note is found by its text: events.xml orders the events by their places, and a
    // point measurement stands where its record was made, which may be past the next request's note.
    std::map<std::string, std::string> noteDistanceOf;
    for (const ReadEvent& note : Having(events, "Note"))
        noteDistanceOf[note.description] = note.distance;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ReadEvent& event = points[i];
        SCOPED_TRACE(event.description);
        EXPECT_EQ("pole " + std::to_string(i), event.description);
        const auto note = noteDistanceOf.find("before " + std::to_string(i));
        ASSERT_NE(noteDistanceOf.end(), note);
        const CardWindow window = WindowOf(event);
        EXPECT_EQ(101.0, window.Samples()) << "samples " << window.first << " .. " << window.last;
        EXPECT_GE(window.first + 1.0, CardSampleAt(note->second))
            << "samples " << window.first << " .. " << window.last;
        EXPECT_EQ(window.first + 50.0, window.mean);
    }
}

// A point measurement asked for again every 1 to 2 ms until the core accepts it, twenty times: each accepted
// request is stored once, with its own text, whatever moment of the one before it the next one meets.
TEST(CoreEventStorageTest, EveryPointMeasurementAskedForAgainUntilAcceptedKeepsItsOwnRequestsText)
{
    const int requests = 20;
    CoreDataFolder folder;
    MeasureOneRun(folder, [&](GuiOperator& gui) {
        for (int i = 0; i < requests; ++i) {
            const std::string asked = TrackEvent("PointMeasurement", "pole " + std::to_string(i));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWithinMs);
            pb::SuccessResponse answer = InsertEvents(gui, {asked});
            for (int tries = 0; !answer.wasactionsuccessful() && std::chrono::steady_clock::now() < deadline;
                 ++tries) {
                ASSERT_TRUE(RefusedForTheOneBefore(Reason(answer))) << Reason(answer);
                std::this_thread::sleep_for(std::chrono::milliseconds(1 + tries % 2));
                answer = InsertEvents(gui, {asked});
            }
            ASSERT_TRUE(answer.wasactionsuccessful()) << Reason(answer);
        }
        // The last one is made mid-run or at the stop; either way it is stored.
    });
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::vector<ReadEvent> points = Having(StoredEvents(folder.Measurements()[0]), "PointMeasurement");
    ASSERT_EQ(static_cast<std::size_t>(requests), points.size());
    for (int i = 0; i < requests; ++i)
        EXPECT_EQ("pole " + std::to_string(i), points[static_cast<std::size_t>(i)].description);
}

// A point measurement asked for during a pause of 2.5 s makes one event, with its request's text, whatever the
// card takes during the pause.
TEST(CoreEventStorageTest, APointMeasurementAskedForDuringAPauseMakesOneEvent)
{
    CoreDataFolder folder;
    MeasureOneRun(folder, [&](GuiOperator& gui) {
        ASSERT_TRUE(SetPaused(gui, true)) << gui.NotificationText();
        const pb::SuccessResponse accepted = InsertEvents(gui, {TrackEvent("PointMeasurement", "paused pole")});
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ASSERT_TRUE(SetPaused(gui, false)) << gui.NotificationText();
        // The walk after the resume, so that the record waits for nothing at the stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    });
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::vector<ReadEvent> points = Having(StoredEvents(folder.Measurements()[0]), "PointMeasurement");
    ASSERT_EQ(1u, points.size());
    EXPECT_EQ("paused pole", points[0].description);
}

// A point measurement asked for while another is still taking its card samples is absorbed by it: the GUI
// learns why, and the stored point measurement keeps the first request's text.
TEST(CoreEventStorageTest, APointMeasurementAskedForWhileAnotherTakesItsSamplesIsRefusedWithItsReason)
{
    CoreDataFolder folder;
    MeasureOneRun(folder, [&](GuiOperator& gui) {
        // One command: the second follows the first before the card has taken a sample more.
        const pb::SuccessResponse answer = InsertEvents(
            gui, {TrackEvent("PointMeasurement", "pole 17"), TrackEvent("PointMeasurement", "pole 18")});
        EXPECT_FALSE(answer.wasactionsuccessful());
        EXPECT_EQ(0u, Reason(answer).find("Cannot insert Event[1]: ")) << Reason(answer);
        EXPECT_NE(std::string::npos, Reason(answer).find("a point measurement is still taking its card samples"))
            << Reason(answer);
        ASSERT_TRUE(gui.WaitForStepRecords(10));
    });
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::vector<ReadEvent> stored = Having(StoredEvents(folder.Measurements()[0]), "PointMeasurement");
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("pole 17", stored[0].description);
}

// A text holding two Event elements, a Note and a point measurement: the first is stored, and the answer,
// successful, says that the rest was not taken; no point measurement is made of it.
TEST(CoreEventStorageTest, ATextOfTwoEventsKeepsTheFirstAndTheAnswerSaysTheRestWasNotTaken)
{
    CoreDataFolder folder;
    MeasureOneRun(folder, [&](GuiOperator& gui) {
        const std::string both = "<Events><EventList>" + TrackEvent("Note", "first of two") +
                                 TrackEvent("PointMeasurement", "second of two") + "</EventList></Events>";
        const pb::SuccessResponse answer = InsertEvents(gui, {both});
        EXPECT_TRUE(answer.wasactionsuccessful()) << Reason(answer);
        EXPECT_EQ("Event[0]: the text holds 2 Event elements: the first is stored, the rest were not taken",
                  Reason(answer));
        ASSERT_TRUE(gui.WaitForStepRecords(6));
    });
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::vector<ReadEvent> events = StoredEvents(folder.Measurements()[0]);
    const std::vector<ReadEvent> notes = Having(events, "Note");
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ("first of two", notes[0].description);
    EXPECT_TRUE(Having(events, "PointMeasurement").empty());
}

// Two point measurements, each stored with the values of its signals as Results: a re-evaluation and batch
// runs of the folder write events.xml anew and keep both, as they were stored.
TEST(CoreEventStorageTest, ReplaysKeepThePointMeasurementsWithTheirResults)
{
    CoreDataFolder folder;
    std::vector<ReadEvent> recorded;
    const auto expectKept = [&](const std::string& measurement) {
        const std::vector<ReadEvent> kept = Having(StoredEvents(measurement), "PointMeasurement");
        ASSERT_EQ(recorded.size(), kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(recorded[i].description, kept[i].description);
            EXPECT_EQ(recorded[i].distance, kept[i].distance);
            EXPECT_EQ(recorded[i].sampleIndex, kept[i].sampleIndex);
            EXPECT_EQ(recorded[i].results, kept[i].results);
        }
    };
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        MeasureSteps(gui, 3, [&] {
            EXPECT_TRUE(InsertEvents(gui, {TrackEvent("PointMeasurement", "pole 17")}).wasactionsuccessful());
            ASSERT_TRUE(gui.WaitForStepRecords(10));
            EXPECT_TRUE(InsertEvents(gui, {TrackEvent("PointMeasurement", "pole 18")}).wasactionsuccessful());
            ASSERT_TRUE(gui.WaitForStepRecords(20));
        });
        ASSERT_EQ(1u, folder.Measurements().size());
        recorded = Having(StoredEvents(folder.Measurements()[0]), "PointMeasurement");
        ASSERT_EQ(2u, recorded.size());
        EXPECT_GT(recorded[0].results, 0);

        SCOPED_TRACE("re-evaluation");
        ASSERT_NO_FATAL_FAILURE(ReEvaluateWhole(gui, folder.Measurements()[0], kStopWithinMs));
        EXPECT_EQ(0, gui.Quit()) << core.Output();
        expectKept(folder.Measurements()[0]);
    }
    const std::string measurement = folder.Measurements()[0];
    for (int replay = 1; replay <= 2; ++replay) {
        SCOPED_TRACE("batch run " + std::to_string(replay));
        const BatchRun batch = RunBatch(folder, {"/input:" + Poco::Path(measurement).getFileName()});
        ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
        expectKept(measurement);
    }
}

// A Note accepted while the hardware is up between two runs belongs to the next run: it is stored at its
// first step with its distance, 0, and not with the distance where the run before ended.
TEST(CoreEventStorageTest, ANoteAcceptedBetweenRunsIsStoredAtTheNextRunsFirstStepAtDistanceZero)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        MeasureSteps(gui, 12, [] {});
        const pb::SuccessResponse between = InsertEvents(gui, {TrackEvent("Note", "between runs")});
        EXPECT_TRUE(between.wasactionsuccessful()) << Reason(between);
        MeasureSteps(gui, 3, [] {});
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(2u, measurements.size());
    EXPECT_TRUE(Having(StoredEvents(measurements[0]), "Note").empty());
    const std::vector<ReadEvent> notes = Having(StoredEvents(measurements[1]), "Note");
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ("between runs", notes[0].description);
    EXPECT_EQ("0", notes[0].distance);
    EXPECT_EQ("0", notes[0].sampleIndex);
}

namespace {

// A still trolley: the wheel encoders' counts move it by nothing, so a run of it makes no step.
const char* const kMovingSlope = "<k>0.004</k>";
const char* const kStillSlope = "<k>0</k>";

void SetWheelSlope(const CoreDataFolder& folder, const std::string& from, const std::string& to)
{
    for (int wheel = 0; wheel < 2; ++wheel)
        folder.ReplaceInConfig(from, to);
}

// Starts a run of the still trolley and stops it: a run stopped before its first step.
void MeasureNoStep(GuiOperator& gui, const std::function<void()>& during)
{
    gui.StartMeasurement();
    during();
    EXPECT_FALSE(gui.WaitForAStepRecord(300)) << "the still trolley made a step";
    gui.StopMeasurement();
    ASSERT_TRUE(gui.WaitForState("HWUp", kStopWithinMs)) << gui.NotificationText();
}

// Runs a core of the still trolley with its hardware up, has an event accepted between runs and then lets the
// body measure: the core quits after it.
void WithAnEventBetweenRuns(CoreDataFolder& folder, const std::string& event,
                            const std::function<void(GuiOperator&)>& body)
{
    SetWheelSlope(folder, kMovingSlope, kStillSlope);
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    const pb::SuccessResponse between = InsertEvents(gui, {event});
    EXPECT_TRUE(between.wasactionsuccessful()) << Reason(between);
    ASSERT_NO_FATAL_FAILURE(body(gui));
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

// Every measurement's Notes, in the order of the measurements.
std::vector<std::vector<ReadEvent>> NotesOfEach(const std::vector<std::string>& measurements)
{
    std::vector<std::vector<ReadEvent>> notes;
    for (const std::string& measurement : measurements)
        notes.push_back(Having(StoredEvents(measurement), "Note"));
    return notes;
}

}  // namespace

// A run stopped before its first step has no place on the track for a Note: the Notes accepted before it and
// during it wait on for the next run, which stores each of them once, at its first step, in the order they were
// accepted, in events.xml and in the GUI's event file alike.
TEST(CoreEventStorageTest, NotesAcceptedBetweenRunsWaitOnWhenTheNextRunStopsBeforeItsFirstStep)
{
    CoreDataFolder folder;
    WithAnEventBetweenRuns(folder, TrackEvent("Note", "before the still run"), [&](GuiOperator& gui) {
        ASSERT_NO_FATAL_FAILURE(MeasureNoStep(gui, [&] {
            const pb::SuccessResponse during = InsertEvents(gui, {TrackEvent("Note", "during the still run")});
            EXPECT_TRUE(during.wasactionsuccessful()) << Reason(during);
            // The stop's return to HW up reads the configuration again: the next run moves.
            SetWheelSlope(folder, kStillSlope, kMovingSlope);
        }));
        MeasureSteps(gui, 3, [] {});
    });
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_FALSE(measurements.empty());
    const std::string moved = measurements.back();
    ASSERT_GT(StoredSteps(moved), 0) << moved;
    const std::vector<std::vector<ReadEvent>> notes = NotesOfEach(measurements);
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        EXPECT_TRUE(notes[i].empty()) << measurements[i] << " holds " << notes[i].size() << " Notes";
        EXPECT_TRUE(GuiFileEvents(measurements[i]).empty()) << measurements[i];
    }
    ASSERT_EQ(2u, notes.back().size()) << moved;
    EXPECT_EQ("before the still run", notes.back()[0].description);
    EXPECT_EQ("during the still run", notes.back()[1].description);
    for (const ReadEvent& note : notes.back()) {
        EXPECT_EQ("0", note.distance);
        EXPECT_EQ("0", note.sampleIndex);
    }
    EXPECT_EQ(2u, Having(GuiFileEvents(moved), "Note").size());
}

// A Note still waiting when the core quits is stored nowhere: the log names it.
TEST(CoreEventStorageTest, ANoteAcceptedBetweenRunsThatNoRunTookIsNamedInTheLogAtTheQuit)
{
    CoreDataFolder folder;
    WithAnEventBetweenRuns(folder, TrackEvent("Note", "pole 17 left behind"),
                           [](GuiOperator& gui) { ASSERT_NO_FATAL_FAILURE(MeasureNoStep(gui, [] {})); });
    for (const std::vector<ReadEvent>& notes : NotesOfEach(folder.Measurements()))
        EXPECT_TRUE(notes.empty());
    const std::string log = folder.MainLogText();
    EXPECT_NE(std::string::npos, log.find("Note \"pole 17 left behind\""))
        << log.substr(log.size() - std::min<std::size_t>(log.size(), 3000));
}

// A point measurement's event is stored on a step of its run: one asked for in a run that made no step is handed
// on to the next run, which makes it from its own first card samples, 0 to 99, and stores it once; the still run
// stores none. So whether the stop came with the request or after the record of its samples was made.
TEST(CoreEventStorageTest, APointMeasurementSentWithTheStopOfAStillRunIsStoredOnceFromTheNextRunsFirstSamples)
{
    const struct {
        const char* legend;
        int stopAfterMs;
    } cases[] = {{"sent with the stop", 0}, {"its record made before the stop", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CoreDataFolder folder;
        ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
        SetWheelSlope(folder, kMovingSlope, kStillSlope);
        {
            CoreProcess core(folder, "/meas");
            GuiOperator gui(core);
            ASSERT_TRUE(gui.IsConnected());
            gui.HwUp();
            gui.StartMeasurement();
            // The stop's return to HW up reads the configuration again: the next run moves.
            SetWheelSlope(folder, kStillSlope, kMovingSlope);
            const pb::SuccessResponse accepted = InsertEvents(gui, {TrackEvent("PointMeasurement", "still pole")});
            EXPECT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.stopAfterMs));
            gui.StopMeasurement();
            ASSERT_TRUE(gui.WaitForState("HWUp", kStopWithinMs)) << gui.NotificationText();
            MeasureSteps(gui, 3, [] {});
            EXPECT_EQ(0, gui.Quit()) << core.Output();
        }
        const std::vector<std::string> measurements = folder.Measurements();
        ASSERT_FALSE(measurements.empty());
        const std::string moved = measurements.back();
        ASSERT_GT(StoredSteps(moved), 0) << moved;
        for (std::size_t i = 0; i + 1 < measurements.size(); ++i)
            EXPECT_TRUE(Having(StoredEvents(measurements[i]), "PointMeasurement").empty()) << measurements[i];
        const std::vector<ReadEvent> points = Having(StoredEvents(moved), "PointMeasurement");
        ASSERT_EQ(1u, points.size()) << moved;
        EXPECT_EQ("still pole", points[0].description);
        const CardWindow window = WindowOf(points[0]);
        EXPECT_EQ(0.0, window.first);
        EXPECT_EQ(99.0, window.last);
    }
}

#ifdef TVK_HOLD_THREAD_AT_SLEEP
// The GUI is answered as soon as its stop is accepted, while the data thread may still be making a step of the
// run: a point measurement and a Note sent after that answer belong to the next run. Neither is stored in the
// stopping run (the point measurement not as its newest card sample, the Note not at its last step): the next run
// makes the point measurement from its own first card samples, 0 to 99, and stores the Note at its first step, each
// once. The data thread is held between two passes of the run, before it sees the stop, until both are answered.
TEST(CoreEventStorageTest, APointMeasurementAndANoteSentAfterTheStopsAnswerAreStoredInTheNextRun)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(DecodeCardWindows(folder));
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    {
        CoreProcess core(folder, "/meas", ThreadHeldWhile(kDataThreadName, holding, heldMark));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        ASSERT_TRUE(gui.WaitForStepRecords(3)) << gui.NotificationText();
        const pb::SuccessResponse before = InsertEvents(gui, {TrackEvent("Note", "note before the stop")});
        EXPECT_TRUE(before.wasactionsuccessful()) << Reason(before);
        std::ofstream(holding).put('1');
        ASSERT_TRUE(WaitUntilExists(heldMark, kStopWithinMs)) << "the data thread was not held";
        const pb::SuccessResponse stopped = gui.Command(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement());
        const pb::SuccessResponse accepted = InsertEvents(
            gui, {TrackEvent("PointMeasurement", "pole after the stop"), TrackEvent("Note", "note after the stop")});
        EXPECT_EQ(0, std::remove(holding.c_str()));
        ASSERT_TRUE(stopped.wasactionsuccessful()) << Reason(stopped);
        EXPECT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        ASSERT_TRUE(gui.WaitForState("HWUp", kStopWithinMs)) << gui.NotificationText();
        MeasureSteps(gui, 3, [] {});
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(2u, measurements.size());
    const std::vector<ReadEvent> stopping = StoredEvents(measurements[0]);
    EXPECT_TRUE(Having(stopping, "PointMeasurement").empty()) << "the stopping run holds the point measurement";
    const std::vector<ReadEvent> stoppingNotes = Having(stopping, "Note");
    ASSERT_EQ(1u, stoppingNotes.size()) << measurements[0];
    EXPECT_EQ("note before the stop", stoppingNotes[0].description);
    const std::vector<ReadEvent> next = StoredEvents(measurements[1]);
    const std::vector<ReadEvent> points = Having(next, "PointMeasurement");
    ASSERT_EQ(1u, points.size()) << measurements[1];
    EXPECT_EQ("pole after the stop", points[0].description);
    const CardWindow window = WindowOf(points[0]);
    EXPECT_EQ(0.0, window.first);
    EXPECT_EQ(99.0, window.last);
    const std::vector<ReadEvent> notes = Having(next, "Note");
    ASSERT_EQ(1u, notes.size()) << measurements[1];
    EXPECT_EQ("note after the stop", notes[0].description);
    EXPECT_EQ("0", notes[0].distance);
}

namespace {

// The card device's thread, held at its next sleep from Hold() until Release(): the card takes no sample meanwhile
// and does not follow the system's state.
class CardHold {
public:
    explicit CardHold(const CoreDataFolder& folder)
        : m_holding(folder.Path("hold-the-card")), m_heldMark(folder.Path("card-held")),
          m_readMark(folder.Path("data-thread-read-the-held-card"))
    {
    }
    // What a core's environment needs for the hold.
    std::map<std::string, std::string> Environment() const
    {
        return ThreadHeldWhileAnotherIdles("BRX01", m_holding, m_heldMark, kDataThreadName, m_readMark);
    }
    // Asks for the hold and waits until the thread is held; false where it was not.
    bool Hold() const
    {
        std::ofstream(m_holding).put('1');
        return WaitUntilExists(m_heldMark, kStopWithinMs);
    }
    // Waits until the data thread has read every sample the card took before the hold; false where it did not.
    bool WaitUntilTheDataThreadReadIt() const { return WaitUntilExists(m_readMark, kStopWithinMs); }
    bool Release() const { return std::remove(m_holding.c_str()) == 0; }

private:
    std::string m_holding;
    std::string m_heldMark;
    std::string m_readMark;
};

// Every notice that an operator's event was placed elsewhere than where it was sent.
std::vector<std::string> NoticesOfAnEventsPlace(const GuiOperator& gui)
{
    std::vector<std::string> told;
    for (const std::string& line : gui.Notifications())
        if (line.find("is placed") != std::string::npos)
            told.push_back(line);
    return told;
}

// The stop's end: the hardware up again, then every notice the run told of an event's place; the core quits.
void QuitAfterTheStop(CoreProcess& core, GuiOperator& gui, std::vector<std::string>& toldOfAnEventsPlace)
{
    ASSERT_TRUE(gui.WaitForState("HWUp", kStopWithinMs)) << gui.NotificationText();
    LetNoticesArrive(gui);
    toldOfAnEventsPlace = NoticesOfAnEventsPlace(gui);
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

// The one Note the measurement stores.
void TheOneNote(const std::string& measurement, ReadEvent& note)
{
    const std::vector<ReadEvent> notes = Having(StoredEvents(measurement), "Note");
    ASSERT_EQ(1u, notes.size()) << measurement;
    note = notes[0];
}

}  // namespace

// A Note after which the card takes no sample before the stop: the card device's thread is held between two of its
// samples from before the Note until the data thread has stopped the run. The trolley went no further: the Note
// stands at the card's newest sample, on the run's last step, and nothing is told of its place.
TEST(CoreEventStorageTest, ANoteAfterWhichTheCardTookNoSampleBeforeTheStopStandsAtTheLastStepUntold)
{
    CoreDataFolder folder;
    const CardHold card(folder);
    std::vector<std::string> toldOfItsPlace;
    {
        CoreProcess core(folder, "/meas", card.Environment());
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        ASSERT_TRUE(gui.WaitForStepRecords(3)) << gui.NotificationText();
        ASSERT_TRUE(card.Hold()) << "the card was not held";
        ASSERT_TRUE(card.WaitUntilTheDataThreadReadIt()) << "the data thread did not read the card's samples";
        const pb::SuccessResponse accepted = InsertEvents(gui, {TrackEvent("Note", "where the trolley stood")});
        const pb::SuccessResponse stopped = gui.Command(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement());
        const bool dataStopped = WaitUntil(
            [&] { return folder.MainLogText().find("DataThread::Stoped") != std::string::npos; }, kStopWithinMs,
            std::chrono::milliseconds(50));
        EXPECT_TRUE(card.Release());
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        ASSERT_TRUE(stopped.wasactionsuccessful()) << Reason(stopped);
        ASSERT_TRUE(dataStopped) << "the data thread did not stop the run while the card was held";
        ASSERT_NO_FATAL_FAILURE(QuitAfterTheStop(core, gui, toldOfItsPlace));
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    ReadEvent note;
    ASSERT_NO_FATAL_FAILURE(TheOneNote(measurements[0], note));
    const int steps = StoredSteps(measurements[0]);
    ASSERT_GT(steps, 0);
    EXPECT_EQ(std::to_string(steps - 1), note.sampleIndex) << "the run's last step, of " << steps;
    EXPECT_TRUE(toldOfItsPlace.empty()) << toldOfItsPlace.front();
}

// A Note sent at the start of a second run, before the card's thread has started the run's ring: the ring still
// counts the samples of the run before. The card's thread is held from the hardware's standby until the Note is
// answered. The Note came before every sample of its run and stands at its first step, nothing told of its place,
// however far the run goes past the sample the ring of the run before would have named.
TEST(CoreEventStorageTest, ANoteSentBeforeTheCardStartedTheRunsRingStandsAtItsFirstStepUntold)
{
    const int64_t stepsOfTheRunBefore = 4;
    CoreDataFolder folder;
    const CardHold card(folder);
    std::vector<std::string> toldOfItsPlace;
    {
        CoreProcess core(folder, "/meas", card.Environment());
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        MeasureSteps(gui, stepsOfTheRunBefore, [] {});
        ASSERT_TRUE(card.Hold()) << "the card was not held";
        const pb::SuccessResponse started = gui.Command(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart());
        // The data thread starts the run, the card's thread held: the run's folder is made.
        ASSERT_TRUE(WaitUntil([&] { return folder.Measurements().size() == 2; }, kStopWithinMs))
            << "the data thread did not start the run";
        const pb::SuccessResponse accepted = InsertEvents(gui, {TrackEvent("Note", "at the start")});
        EXPECT_TRUE(card.Release());
        ASSERT_TRUE(started.wasactionsuccessful()) << Reason(started);
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        ASSERT_TRUE(gui.WaitForState("Measuring")) << gui.NotificationText();
        ASSERT_TRUE(gui.WaitForStepRecords(3 * stepsOfTheRunBefore)) << gui.NotificationText();
        gui.StopMeasurement();
        ASSERT_NO_FATAL_FAILURE(QuitAfterTheStop(core, gui, toldOfItsPlace));
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(2u, measurements.size());
    ReadEvent note;
    ASSERT_NO_FATAL_FAILURE(TheOneNote(measurements[1], note));
    EXPECT_EQ("0", note.sampleIndex) << "at Distance " << note.distance;
    EXPECT_TRUE(toldOfItsPlace.empty()) << toldOfItsPlace.front();
}
#endif

// A replay has no devices to take a point measurement with: one accepted between runs is not made from the card
// samples that a re-evaluation replays, nor stored in the replayed measurement; the next measurement makes it and
// stores it once.
TEST(CoreEventStorageTest, APointMeasurementWaitingForARunIsNotTakenByAReEvaluation)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        MeasureSteps(gui, 3, [] {});
        const std::vector<std::string> recorded = folder.Measurements();
        ASSERT_EQ(1u, recorded.size());
        const pb::SuccessResponse accepted = InsertEvents(gui, {TrackEvent("PointMeasurement", "next run's pole")});
        EXPECT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        ASSERT_NO_FATAL_FAILURE(ReEvaluateWhole(gui, recorded[0]));
        MeasureSteps(gui, 3, [] {});
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(2u, measurements.size());
    EXPECT_TRUE(Having(StoredEvents(measurements[0]), "PointMeasurement").empty()) << "the re-evaluated one";
    const std::vector<ReadEvent> points = Having(StoredEvents(measurements[1]), "PointMeasurement");
    ASSERT_EQ(1u, points.size());
    EXPECT_EQ("next run's pole", points[0].description);
}

// A point measurement accepted between runs that no run stored (one run made no step, then the core quits) is
// named in the log as stored nowhere, as a waiting Note is.
TEST(CoreEventStorageTest, APointMeasurementLeftWaitingForARunIsNamedInTheLogAtTheQuit)
{
    CoreDataFolder folder;
    WithAnEventBetweenRuns(folder, TrackEvent("PointMeasurement", "pole 18 left behind"),
                           [](GuiOperator& gui) { ASSERT_NO_FATAL_FAILURE(MeasureNoStep(gui, [] {})); });
    for (const std::string& measurement : folder.Measurements())
        EXPECT_TRUE(Having(StoredEvents(measurement), "PointMeasurement").empty()) << measurement;
    const std::string log = folder.MainLogText();
    EXPECT_NE(std::string::npos,
              log.find("the core quits before a measurement took it: PointMeasurement \"pole 18 left behind\""))
        << log.substr(log.size() - std::min<std::size_t>(log.size(), 3000));
}

// Every character of a Note reads back as it was sent: carriage returns (alone and before a line feed), tabs,
// markup characters, quotes and letters beyond ASCII; the whole text of the element, CDATA sections and the
// texts around a comment; a Note of blanks alone. From events.xml, the GUI's event file, an evaluation core
// and after a batch run.
TEST(CoreEventStorageTest, EveryCharacterOfANoteReadsBackAsItWasSent)
{
    const struct {
        const char* legend;
        std::string sent;
        std::string read;
    } notes[] = {
        {"line ends, markup, quotes and letters",
         "one&#13;two&#13;&#10;three&#10;\tfour &lt;&amp;&gt; &quot;&apos; \xc3\xa4\xe2\x82\xac&#13;",
         "one\rtwo\r\nthree\n\tfour <&> \"' \xc3\xa4\xe2\x82\xac\r"},
        {"CDATA between texts", "a<![CDATA[<b>]]>c", "a<b>c"},
        {"CDATA's end in two sections, as a GUI escapes it", "<![CDATA[x]]]]><![CDATA[>y]]>", "x]]>y"},
        {"a comment inside", "before <!-- not part of it --> after", "before  after"},
        {"spaces alone", "   ", "   "},
        {"tabs and spaces alone", "\t \t", "\t \t"},
    };
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        MeasureSteps(gui, 3, [&] {
            for (const auto& note : notes) {
                const pb::SuccessResponse accepted = InsertEvents(gui, {TrackEvent("Note", note.sent)});
                EXPECT_TRUE(accepted.wasactionsuccessful()) << note.legend << ": " << Reason(accepted);
            }
            ASSERT_TRUE(gui.WaitForStepRecords(6));
        });
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = folder.Measurements()[0];
    const auto expectTheNotes = [&](const std::vector<ReadEvent>& events) {
        const std::vector<ReadEvent> read = Having(events, "Note");
        ASSERT_EQ(std::size(notes), read.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(notes[i].read, read[i].description) << notes[i].legend;
    };
    CheckEveryReading(folder, measurement, expectTheNotes);
}
