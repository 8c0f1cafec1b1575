// Every replay of a measurement stores each event where the run stored it: a batch run (/proc) and a
// re-evaluation write events.xml as the run wrote it, whatever the data thread did while the operator sent the
// events, and the GUI's event file holds each event with the place the run gave it. A run killed before it placed
// or stored its events leaves each of them in the GUI's event file, and a replay of its folder gives each back. The
// real program on the shipped simulated trolley, made fast so that a run outgrows the ring of steps within seconds.
#include "support/BatchRun.h"
#include "support/FastTrolley.h"
#include "support/GuiEventFile.h"
#include "support/GuiRequests.h"
#include "support/HeldThread.h"
#include "support/LiveSteps.h"
#include "support/RealCore.h"
#include "support/ReEvaluation.h"
#include "support/RecordWithEvents.h"
#include "support/StoredEvents.h"
#include "support/StartedRun.h"
#include "support/SummaryRun.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

const int kStopWithinMs = 60000;
// A line below warning level reaches the log file within half a second of its logging, when the log's flusher runs;
// a loaded machine may hold the flusher back for seconds.
const int kNoticeLoggedWithinMs = 15000;
// The ring of steps holds 400: from the step after it on, each step made writes the GUI's events to their file.
const int64_t kStepsPastTheRing = 420;
const double kStepMetres = 0.25;

std::string EventsXml(const std::string& measurement)
{
    return CoreDataFolder::ReadText(measurement + "/events.xml");
}

// Each event of an events.xml text on a line of its own: its symbol, text, step and Distance.
std::string EventLines(const std::string& text)
{
    pugi::xml_document document;
    if (!document.load_string(text.c_str(), kEventReadOptions))
        return "(not an XML document)\n";
    std::string lines;
    for (pugi::xml_node node : document.child("Events").child("EventList").children("Event")) {
        const ReadEvent event = ReadStoredEvent(node);
        lines += event.symbol + " \"" + event.description + "\" step " + event.sampleIndex + " at " + event.distance +
                 " m\n";
    }
    return lines;
}

// The first line in which the texts differ, with its number; "" when they are equal.
std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream left(expected);
    std::istringstream right(actual);
    std::string a;
    std::string b;
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(left, a));
        const bool moreActual = static_cast<bool>(std::getline(right, b));
        if (!more && !moreActual)
            return "";
        if (more != moreActual || a != b)
            return "line " + std::to_string(line) + ": '" + a + "' in place of '" + b + "'";
    }
}

// The event list of an events.xml text, from its opening tag to the end of the file.
std::string EventList(const std::string& text)
{
    const std::size_t list = text.find("<EventList>");
    return list == std::string::npos ? "" : text.substr(list);
}

// The replay wrote the event list of events.xml as the run did, byte for byte (its Description names the
// processing software and the measurement, which may be a copy of another name).
void ExpectTheRunsEvents(const std::string& runText, const std::string& measurement)
{
    const std::string run = EventList(runText);
    const std::string replayed = EventList(EventsXml(measurement));
    EXPECT_FALSE(run.empty());
    EXPECT_TRUE(run == replayed) << FirstDifference(run, replayed) << "\nthe run's events:\n"
                                 << EventLines(run) << "the replay's:\n"
                                 << EventLines(replayed);
}

// Each record of the GUI's event file holds its event placed (its step named with its domain), at the step and
// Distance events.xml stores it at; the events' texts tell them apart, and events of one text follow each other in
// both files in the same order.
void ExpectGuiRecordsHoldTheirPlaces(const std::string& measurement)
{
    std::map<std::string, std::deque<ReadEvent>> stored;
    for (const ReadEvent& event : StoredEvents(measurement))
        stored[event.description].push_back(event);
    const std::vector<std::string> records = GuiEventRecords(measurement);
    EXPECT_FALSE(records.empty());
    for (const std::string& record : records) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(record.c_str(), kEventReadOptions)) << record;
        const ReadEvent event = ReadStoredEvent(document.child("Event"));
        SCOPED_TRACE(event.description);
        EXPECT_STREQ("TVK", document.child("Event").child("SampleIndex").attribute("Group").value())
            << "written before it was placed:\n"
            << record;
        std::deque<ReadEvent>& entries = stored[event.description];
        ASSERT_FALSE(entries.empty()) << "not in events.xml";
        EXPECT_EQ(entries.front().sampleIndex, event.sampleIndex);
        EXPECT_EQ(entries.front().distance, event.distance);
        entries.pop_front();
    }
}

// A measurement recorded on the fast trolley around what the operator does while it runs, then replayed: the
// core re-evaluates it (and quits), a batch run replays a copy of it as the run left it. Each replay writes the
// run's events.xml; the GUI's event file holds the run's places before and after. Before the replays, check
// looks at the measurement as the run left it.
void RecordAndReplay(CoreDataFolder& folder, const std::map<std::string, std::string>& environment,
                     const std::function<void(GuiOperator&)>& during,
                     const std::function<void(const std::string&)>& check = [](const std::string&) {},
                     const std::function<void(const std::string&)>& beforeTheBatchRun = [](const std::string&) {})
{
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    std::string measurement;
    std::string run;
    std::string copy;
    {
        CoreProcess core(folder, "/meas", environment);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_NO_FATAL_FAILURE(gui.HwUp());
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
        ASSERT_NO_FATAL_FAILURE(during(gui));
        ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
        EXPECT_FALSE(gui.WasTold("Error")) << gui.NotificationText();
        ASSERT_EQ(1u, folder.Measurements().size());
        measurement = folder.Measurements()[0];
        run = EventsXml(measurement);
        {
            SCOPED_TRACE("as the run left it");
            ASSERT_NO_FATAL_FAILURE(check(measurement));
            ExpectGuiRecordsHoldTheirPlaces(measurement);
        }
        copy = CopyOf(folder, Poco::Path(measurement).getFileName(), "_batch");
        SCOPED_TRACE("re-evaluation");
        ASSERT_NO_FATAL_FAILURE(ReEvaluateWhole(gui, measurement, kStopWithinMs));
        EXPECT_EQ(0, gui.Quit()) << core.Output();
        ExpectTheRunsEvents(run, measurement);
        ExpectGuiRecordsHoldTheirPlaces(measurement);
    }
    SCOPED_TRACE("batch run");
    ASSERT_NO_FATAL_FAILURE(beforeTheBatchRun(folder.Path("data/" + copy)));
    const BatchRun batch = RunBatch(folder, {"/input:" + copy});
    ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
    ExpectTheRunsEvents(run, folder.Path("data/" + copy));
}

#ifdef TVK_HOLD_THREAD_AT_SLEEP
// Waits until the GUI's event file holds that many records, as a reader sees it while the core writes it; false
// after the time.
bool WaitForGuiRecords(const std::string& measurement, std::size_t records, int timeoutMs)
{
    return WaitUntil(
        [&] { return static_cast<std::size_t>(std::max(0, RecordsIn(GuiEventFilePath(measurement)))) >= records; },
        timeoutMs);
}
#endif

// The record with its Distance.
std::string WithDistance(const std::string& record, const std::string& distance)
{
    return std::regex_replace(record, std::regex("(<Distance [^>]*>)[^<]*(</Distance>)"), "$01" + distance + "$02");
}

// A record of the GUI's event file as it is written before its event is placed (and as an earlier version left every
// record): Location 0, SampleIndex 0 without its domain, and the Distance given.
std::string WrittenBeforeItsPlace(const std::string& record, const std::string& distance)
{
    std::string unplaced = std::regex_replace(record, std::regex("<Location [^>]*>[^<]*</Location>"),
                                              "<Location Symbol=\"\" Unit=\"\">0</Location>");
    unplaced = std::regex_replace(unplaced, std::regex("<SampleIndex [^>]*>[^<]*</SampleIndex>"),
                                  "<SampleIndex>0</SampleIndex>");
    return WithDistance(unplaced, distance);
}

// Sends a Note with the text, which is to be accepted.
void SendNote(GuiOperator& gui, const std::string& text)
{
    const pb::SuccessResponse answer = InsertEvents(gui, {TrackEvent("Note", text)});
    EXPECT_TRUE(answer.wasactionsuccessful()) << text << ": " << Reason(answer);
}

// Quiet Notes, one every tenth of a second or so, until the measurement has made that many steps.
void SendQuietNotesUntil(GuiOperator& gui, int64_t steps, const std::string& name)
{
    for (int i = 0; !gui.WaitForStepRecords(steps, 80); ++i) {
        ASSERT_LT(i, 2000) << "the measurement does not reach " << steps << " steps";
        SendNote(gui, name + " " + std::to_string(i));
    }
}

}  // namespace

#ifdef TVK_HOLD_THREAD_AT_SLEEP
// Notes sent while the data thread is held (for less than the card's ring lasts), then quiet Notes over a run past
// the ring of steps, whose every step writes the GUI's events to their file: each Note stands on the step of the
// card sample after its sending in the run, and there in every replay, at its Distance.
TEST(CoreReplayedEventPlaceTest, NotesSentWhileTheDataThreadIsHeldAndQuietNotesStandWhereTheRunStoredThem)
{
    CoreDataFolder folder;
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    RecordAndReplay(folder, ThreadHeldWhile(kDataThreadName, holding, heldMark), [&](GuiOperator& gui) {
        ASSERT_NO_FATAL_FAILURE(SendQuietNotesUntil(gui, kStepsPastTheRing, "early"));
        std::ofstream(holding).put('1');
        ASSERT_TRUE(WaitUntilExists(heldMark, kStopWithinMs)) << "the data thread was not held";
        for (int i = 0; i < 5; ++i) {
            SendNote(gui, "held " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        EXPECT_EQ(0, std::remove(holding.c_str()));
        ASSERT_NO_FATAL_FAILURE(SendQuietNotesUntil(gui, kStepsPastTheRing + 160, "quiet"));
    });
}

// A run killed with SIGKILL: a Note placed early; a Bridge that names its location far ahead of the trolley (never
// reached) with Notes behind it, which it holds back from their places; then Notes sent while the data thread is
// held, the core killed right after the hold's release, as soon as their records are on disk. Every accepted event is
// in the GUI's event file, the placed Note with its place; a batch replay of the folder gives each back, in the run's
// order: the placed Note where the run placed it, every other at the Distance it was sent at (on a step the kill left
// unwritten: on the last step written), and the operator is told which stand there.
TEST(CoreReplayedEventPlaceTest, KilledWithNotesBehindALocatedNoteAndRightAfterAHoldEveryNoteIsReplayed)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    std::string measurement;
    std::vector<std::string> sent;
    {
        CoreProcess core(folder, "/meas", ThreadHeldWhile(kDataThreadName, holding, heldMark));
        GuiOperator gui(core);
        ASSERT_NO_FATAL_FAILURE(StartTheFolderFirstRun(gui, folder, measurement));
        const auto send = [&](const std::string& event, const std::string& text) {
            const pb::SuccessResponse answer = InsertEvents(gui, {event});
            EXPECT_TRUE(answer.wasactionsuccessful()) << text << ": " << Reason(answer);
            sent.push_back(text);
        };
        // Early enough for its step to be written before the kill.
        ASSERT_TRUE(gui.WaitForStepRecords(20, kStopWithinMs));
        send(TrackEvent("Note", "placed"), "placed");
        // From the step after the ring of steps on, each step made writes the GUI's events to their file.
        ASSERT_TRUE(gui.WaitForStepRecords(kStepsPastTheRing, kStopWithinMs));
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<std::string> records = GuiEventRecords(measurement);
            return !records.empty() && records[0].find("Group=\"TVK\"") != std::string::npos;
        }, kStopWithinMs)) << "the placed Note's record names its place";
        GuiLink link(gui, "operator");
        const double farAhead = static_cast<double>(NewestStep(link) + 40000) * kStepMetres;
        send("<Event><Symbol>Bridge</Symbol><Origin>2</Origin><Description>bridge far ahead</Description>"
             "<Location Unit=\"m\">" + std::to_string(farAhead) +
                 "</Location><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>",
             "bridge far ahead");
        for (int i = 0; i < 3; ++i) {
            const std::string text = "behind the bridge " + std::to_string(i);
            send(TrackEvent("Note", text), text);
        }
        EXPECT_TRUE(WaitForGuiRecords(measurement, sent.size(), kStopWithinMs))
            << "the Notes behind the bridge are on disk though not placed";
        std::ofstream(holding).put('1');
        ASSERT_TRUE(WaitUntilExists(heldMark, kStopWithinMs)) << "the data thread was not held";
        for (int i = 0; i < 3; ++i) {
            const std::string text = "held " + std::to_string(i);
            send(TrackEvent("Note", text), text);
        }
        EXPECT_EQ(0, std::remove(holding.c_str()));
        EXPECT_TRUE(WaitForGuiRecords(measurement, sent.size(), kStopWithinMs)) << "the held Notes reach the disk";
        core.Kill(SIGKILL);
        EXPECT_EQ(-SIGKILL, core.WaitForExit(kStopWithinMs));
    }
    const std::vector<ReadEvent> recorded = GuiFileEvents(measurement);
    ASSERT_EQ(sent.size(), recorded.size()) << "every accepted event is in the GUI's event file";
    const BatchRun batch = RunBatch(folder, {"/input:" + Poco::Path(measurement).getFileName()});
    ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
    EXPECT_NE(std::string::npos, (batch.errors + batch.output).find("written before the run placed"))
        << batch.errors << batch.output;
    const std::vector<ReadEvent> replayed = StoredEvents(measurement);
    std::vector<ReadEvent> operators;
    for (const ReadEvent& event : replayed)
        if (event.symbol == "Note" || event.symbol == "Bridge")
            operators.push_back(event);
    ASSERT_EQ(sent.size(), operators.size()) << EventLines(EventsXml(measurement));
    const int steps = RecordsIn(measurement + "/Signal_ln.dat");
    ASSERT_GT(steps, 0);
    for (std::size_t k = 0; k < sent.size(); ++k) {
        SCOPED_TRACE(sent[k]);
        EXPECT_EQ(sent[k], operators[k].description) << "in the run's order";
        EXPECT_EQ(recorded[k].distance, operators[k].distance) << "at the Distance its record holds";
        const int64_t sentStep = static_cast<int64_t>(std::stod(recorded[k].distance) / kStepMetres);
        const int64_t expected = k == 0 ? std::stoll(recorded[k].sampleIndex) : std::min<int64_t>(sentStep, steps - 1);
        EXPECT_EQ(std::to_string(expected), operators[k].sampleIndex) << "of " << steps << " steps";
    }
}

// The card sample at which the core accepted the Note of that text, as its log tells it; -1 when it does not.
double NoteAcceptedAt(const std::string& log, const std::string& text)
{
    const std::regex accepted("InsertEventXML - Note \"" + text + "\" accepted at card sample ([0-9]+)");
    std::smatch match;
    return std::regex_search(log, match, accepted) ? std::stod(match[1]) : -1.0;
}

// A run killed with SIGKILL whose Notes wait behind a Bridge that names its location far ahead, sent while the data
// thread was held for seconds: the records the run wrote of them before their places were known stand where the
// trolley was when each was sent (the fast trolley's card sample n lies at n cm), not where the held data thread
// stood, and a batch replay of the settled folder puts each there, within a step. So does a Note sent in the hold
// before the Bridge, which the run placed though the card gave its sample away before the data thread read it.
TEST(CoreReplayedEventPlaceTest, NotesWrittenBeforeTheirPlacesStandWhereTheTrolleyWasWhenSentThroughAKill)
{
    const double metresPerSample = 0.01;
    const auto betweenNotes = std::chrono::milliseconds(700);
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    std::string measurement;
    std::vector<std::string> notes;
    {
        CoreProcess core(folder, "/meas", ThreadHeldWhile(kDataThreadName, holding, heldMark));
        GuiOperator gui(core);
        ASSERT_NO_FATAL_FAILURE(StartTheFolderFirstRun(gui, folder, measurement));
        ASSERT_TRUE(gui.WaitForStepRecords(20, kStopWithinMs));
        GuiLink link(gui, "operator");
        const double farAhead = static_cast<double>(NewestStep(link) + 40000) * kStepMetres;
        notes.push_back("before the hold");
        SendNote(gui, notes.back());
        std::ofstream(holding).put('1');
        ASSERT_TRUE(WaitUntilExists(heldMark, kStopWithinMs)) << "the data thread was not held";
        // Placed once the data thread runs again, though the card gave its sample away meanwhile.
        std::this_thread::sleep_for(betweenNotes);
        notes.push_back("held, not behind the bridge");
        SendNote(gui, notes.back());
        const pb::SuccessResponse located = InsertEvents(
            gui, {"<Event><Symbol>Bridge</Symbol><Origin>2</Origin><Description>bridge far ahead</Description>"
                  "<Location Unit=\"m\">" + std::to_string(farAhead) +
                      "</Location><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>"});
        ASSERT_TRUE(located.wasactionsuccessful()) << Reason(located);
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(betweenNotes);
            notes.push_back("held " + std::to_string(i));
            SendNote(gui, notes.back());
        }
        EXPECT_EQ(0, std::remove(holding.c_str()));
        double sentLast = -1.0;
        ASSERT_TRUE(WaitUntil([&] { return (sentLast = NoteAcceptedAt(folder.MainLogText(), notes.back())) > 0.0; },
                              kNoticeLoggedWithinMs))
            << "the log names no card sample of \"" << notes.back() << "\"";
        // Killed once the folder holds the steps of every Note sent and their records are on disk.
        const int stepsPastTheNotes = static_cast<int>(sentLast * metresPerSample / kStepMetres) + 40;
        ASSERT_TRUE(WaitUntil([&] { return RecordsIn(measurement + "/Signal_ln.dat") >= stepsPastTheNotes; },
                              kStopWithinMs))
            << "the folder does not reach step " << stepsPastTheNotes;
        ASSERT_TRUE(WaitForGuiRecords(measurement, notes.size() + 1, kStopWithinMs));
        core.Kill(SIGKILL);
        EXPECT_EQ(-SIGKILL, core.WaitForExit(kStopWithinMs));
    }
    const std::string log = folder.MainLogText();
    std::map<std::string, double> sentAt;
    for (const std::string& note : notes) {
        sentAt[note] = NoteAcceptedAt(log, note) * metresPerSample;
        ASSERT_GE(sentAt[note], 0.0) << "the log names no card sample of \"" << note << "\"";
    }
    EXPECT_GT(sentAt["held 3"] - sentAt["held 0"], 4 * kStepMetres) << "the trolley moved on during the hold";
    for (const ReadEvent& recorded : Having(GuiFileEvents(measurement), "Note")) {
        SCOPED_TRACE("the run's record of \"" + recorded.description + "\"");
        EXPECT_NEAR(sentAt[recorded.description], std::stod(recorded.distance), kStepMetres);
    }
    const BatchRun batch = RunBatch(folder, {"/input:" + Poco::Path(measurement).getFileName()});
    ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
    const std::vector<ReadEvent> replayed = Having(StoredEvents(measurement), "Note");
    ASSERT_EQ(notes.size(), replayed.size()) << EventLines(EventsXml(measurement));
    for (const ReadEvent& note : replayed) {
        SCOPED_TRACE("the replay's \"" + note.description + "\"");
        const double sent = sentAt[note.description];
        EXPECT_NEAR(sent, std::stod(note.distance), kStepMetres);
        EXPECT_NEAR(sent / kStepMetres, std::stod(note.sampleIndex), 1.0) << "on the step where it was sent";
    }
}
#endif

// A Note sent while an event that names its location ahead of the trolley waits for it: the run places the Note on
// the step where it was sent, before the located event's, and so does every replay.
TEST(CoreReplayedEventPlaceTest, ANoteSentBehindAnEventNamingItsLocationKeepsTheStepItWasSentAt)
{
    CoreDataFolder folder;
    RecordAndReplay(
        folder, {},
        [&](GuiOperator& gui) {
            ASSERT_TRUE(gui.WaitForStepRecords(20));
            GuiLink link(gui, "operator");
            // The track's km is its distance from the start: the location lies some 200 steps (5 s) ahead of the
            // newest step, far ahead of the trolley however far the data thread runs behind.
            const double ahead = static_cast<double>(NewestStep(link) + 200) * kStepMetres;
            const pb::SuccessResponse located = InsertEvents(
                gui, {"<Event><Symbol>Bridge</Symbol><Origin>2</Origin><Description>bridge ahead</Description>"
                      "<Location Unit=\"m\">" +
                      std::to_string(ahead) + "</Location><Level>0</Level><Visibility>1</Visibility><Using>0</Using>"
                                              "</Event>"});
            ASSERT_TRUE(located.wasactionsuccessful()) << Reason(located);
            SendNote(gui, "behind the bridge");
            ASSERT_TRUE(gui.WaitForStepRecords(NewestStep(link) + 260));
        },
        [](const std::string& measurement) {
            const std::vector<ReadEvent> events = StoredEvents(measurement);
            const std::vector<ReadEvent> bridges = Having(events, "Bridge");
            const std::vector<ReadEvent> notes = Having(events, "Note");
            ASSERT_EQ(1u, bridges.size());
            ASSERT_EQ(1u, notes.size());
            EXPECT_LT(std::stoll(notes[0].sampleIndex) + 100, std::stoll(bridges[0].sampleIndex))
                << "the Note stands where it was sent";
        });
}

// Six point measurements, each asked for with a Note: a Note on its point measurement's step stands before it in the
// run's events.xml (the point measurement is made 100 card samples later, once its window is complete, while the
// replay makes it at its step's start), and so it does in every replay.
TEST(CoreReplayedEventPlaceTest, APointMeasurementAndANoteOnOneStepKeepTheRunsOrder)
{
    CoreDataFolder folder;
    RecordAndReplay(
        folder, {},
        [&](GuiOperator& gui) {
            ASSERT_TRUE(gui.WaitForStepRecords(10));
            for (int i = 0; i < 6; ++i) {
                const std::vector<std::string> pair = {TrackEvent("PointMeasurement", "pole " + std::to_string(i)),
                                                       TrackEvent("Note", "at pole " + std::to_string(i))};
                pb::SuccessResponse answer = InsertEvents(gui, pair);
                // The one before may still take its card samples: the pair is sent again.
                for (int again = 0; !answer.wasactionsuccessful() && again < 100; ++again) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    answer = InsertEvents(gui, pair);
                }
                ASSERT_TRUE(answer.wasactionsuccessful()) << Reason(answer);
                ASSERT_TRUE(gui.WaitForRecords("PointMeasurement", "pmln", i + 1, kStopWithinMs));
            }
        },
        [](const std::string& measurement) {
            std::map<std::string, std::string> stepOfPole;
            const std::vector<ReadEvent> events = StoredEvents(measurement);
            for (const ReadEvent& event : Having(events, "PointMeasurement"))
                stepOfPole[event.description] = event.sampleIndex;
            int shared = 0;
            for (const ReadEvent& note : Having(events, "Note"))
                shared += stepOfPole[note.description.substr(3)] == note.sampleIndex ? 1 : 0;
            EXPECT_GT(shared, 0) << "no Note shares its point measurement's step:\n" << EventLines(EventsXml(measurement));
        });
}

// A folder whose GUI event records were written before their events were placed (an earlier version wrote them
// so: Location 0, SampleIndex 0 without its domain, the Distance of the moment they were sent): a batch run
// stores each Note where the run's events.xml has it, not on the step of the event before it. A record that names
// its place is replayed at its own place, whatever events.xml says.
TEST(CoreReplayedEventPlaceTest, ARecordWrittenBeforeItsEventWasPlacedReplaysWhereTheRunStoredTheEvent)
{
    CoreDataFolder folder;
    RecordAndReplay(
        folder, {},
        [&](GuiOperator& gui) {
            ASSERT_TRUE(gui.WaitForStepRecords(10));
            SendNote(gui, "first");
            ASSERT_TRUE(gui.WaitForStepRecords(60));
            SendNote(gui, "twin");
            ASSERT_TRUE(gui.WaitForStepRecords(100));
            SendNote(gui, "twin");
            ASSERT_TRUE(gui.WaitForStepRecords(140));
            SendNote(gui, "last");
            ASSERT_TRUE(gui.WaitForStepRecords(180));
        },
        [](const std::string&) {},
        [](const std::string& copy) {
            const std::vector<std::string> records = GuiEventRecords(copy);
            ASSERT_EQ(4u, records.size());
            // The second twin and the last Note as an earlier version left them.
            for (const std::size_t k : {std::size_t{2}, std::size_t{3}}) {
                const std::string unplaced = WrittenBeforeItsPlace(records[k], "1.5");
                ASSERT_NE(records[k], unplaced);
                ASSERT_NO_FATAL_FAILURE(RewriteGuiEventRecord(copy, k, unplaced));
            }
        });
}

// A measurement whose core was killed before it stored its last steps, settled as found: the GUI's event file holds
// the events it accepted, events.xml those of the stored steps. Here a Note placed on a step the kill left unwritten
// and one written before it was placed (as every version writes an event at once), standing beyond the last step.
// The summary and an evaluation core's open tell how many events events.xml lacks and that a replay gives them back;
// the replay tells where each stands, stores them, and the summary then tells nothing.
TEST(CoreReplayedEventPlaceTest, TheOpenOfAKilledRunsFolderTellsTheEventsOnlyAReplayGivesBack)
{
    CoreDataFolder folder;
    const std::string measurement = RecordWithEvents(folder, {TrackEvent("Note", "stored")});
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();
    const std::vector<std::string> records = GuiEventRecords(measurement);
    ASSERT_EQ(1u, records.size());
    ASSERT_NE(std::string::npos, records[0].find("Group=\"TVK\"")) << "the stored Note's record names its place";
    const int steps = RecordsIn(measurement + "/Signal_ln.dat");
    ASSERT_GT(steps, 0);
    const double beyond = (steps + 40) * kStepMetres;
    const auto described = [&](const std::string& description) {
        return std::regex_replace(records[0], std::regex(">stored</Description>"), ">" + description + "</Description>");
    };
    std::string placed = std::regex_replace(described("placed on a step not stored"),
                                            std::regex("(<SampleIndex [^>]*>)[^<]*(</SampleIndex>)"),
                                            "$01" + std::to_string(steps + 40) + "$02");
    placed = WithDistance(placed, std::to_string(beyond));
    const std::string unplaced =
        WrittenBeforeItsPlace(described("written before its place"), std::to_string(beyond + 1.0));
    ASSERT_NO_FATAL_FAILURE(AppendGuiEventRecord(measurement, placed));
    ASSERT_NO_FATAL_FAILURE(AppendGuiEventRecord(measurement, unplaced));
    const std::string told = "Channel_TVK_GUI01_event_000.dat holds 2 events that events.xml lacks (the run ended "
                             "before it stored them there): the measurement's event list is without them, and a "
                             "replay of the measurement (/proc) gives them back";

    const CommandOutput before = RunSummary(folder, measurement);
    EXPECT_EQ(1, before.exitCode) << before.text;
    EXPECT_NE(std::string::npos, before.text.find(told)) << before.text;
    EXPECT_NE(std::string::npos, before.text.find("\"placed on a step not stored\", \"written before its place\""))
        << before.text;
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        const pb::SuccessResponse opened = Open(gui, name);
        ASSERT_TRUE(opened.wasactionsuccessful()) << Reason(opened);
        EXPECT_TRUE(gui.WaitUntilTold(told, kStopWithinMs)) << gui.NotificationText();
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }

    const BatchRun batch = RunBatch(folder, {"/input:" + name});
    ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
    EXPECT_NE(std::string::npos, batch.errors.find("1 event was written before the run placed it, and events.xml "
                                                   "holds no place for it: the Distance its record holds lies "
                                                   "beyond the stored measurement's last step (step " +
                                                   std::to_string(steps - 1)))
        << batch.errors;
    const std::vector<ReadEvent> replayed = StoredEvents(measurement);
    for (const char* lost : {"placed on a step not stored", "written before its place"})
        EXPECT_EQ(1, std::count_if(replayed.begin(), replayed.end(),
                                   [&](const ReadEvent& event) { return event.description == lost; }))
            << lost << ":\n" << EventLines(EventsXml(measurement));
    const CommandOutput after = RunSummary(folder, measurement);
    EXPECT_EQ(0, after.exitCode) << after.text;
    EXPECT_EQ(SummarizedEvents(before.text) + 2, SummarizedEvents(after.text)) << before.text << after.text;
}

// A run killed with SIGKILL once the steps of Notes sent behind a Note that names its location ahead of the trolley
// are stored, and the located Note's own later step is not: the located Note, reached and placed after the Notes
// behind it, stands in the GUI's event file before them, and events.xml lacks it alone. The summary tells it, named
// (ending 1); a batch replay gives it back, and the summary then tells nothing.
TEST(CoreReplayedEventPlaceTest, ALocatedNotePlacedAfterLaterNotesAndLostToAKillIsTold)
{
    const int behind = 20;
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    std::string measurement;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_NO_FATAL_FAILURE(StartTheFolderFirstRun(gui, folder, measurement));
        ASSERT_TRUE(gui.WaitForStepRecords(20, kStopWithinMs));
        GuiLink link(gui, "operator");
        // 300 steps ahead: the Notes behind it are placed on their own steps once it is reached, and stored once they
        // leave the ring of 400 steps, 300 steps before its own step is.
        const double ahead = static_cast<double>(NewestStep(link) + 300) * kStepMetres;
        const pb::SuccessResponse located = InsertEvents(
            gui, {"<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>located</Description><Location "
                  "Unit=\"m\">" + std::to_string(ahead) +
                      "</Location><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>"});
        ASSERT_TRUE(located.wasactionsuccessful()) << Reason(located);
        for (int i = 0; i < behind; ++i)
            SendNote(gui, "behind " + std::to_string(i));
        const auto storedBehind = [&] {
            const std::string text = CoreDataFolder::ReadText(measurement + "/events.xml");
            int count = 0;
            for (std::size_t at = text.find(">behind "); at != std::string::npos; at = text.find(">behind ", at + 1))
                ++count;
            return count;
        };
        ASSERT_TRUE(WaitUntil([&] { return storedBehind() == behind; }, kStopWithinMs))
            << "events.xml holds " << storedBehind() << " of the Notes behind the located one";
        core.Kill(SIGKILL);
        EXPECT_EQ(-SIGKILL, core.WaitForExit(kStopWithinMs));
    }
    const std::vector<ReadEvent> stored = Having(StoredEvents(measurement), "Note");
    ASSERT_EQ(static_cast<std::size_t>(behind), stored.size()) << EventLines(EventsXml(measurement));
    ASSERT_EQ(static_cast<std::size_t>(behind) + 1, GuiFileEvents(measurement).size());
    ASSERT_EQ("located", GuiFileEvents(measurement)[0].description) << "the first record of the GUI's event file";

    const CommandOutput before = RunSummary(folder, measurement);
    EXPECT_EQ(1, before.exitCode) << before.text;
    EXPECT_NE(std::string::npos,
              before.text.find("Channel_TVK_GUI01_event_000.dat holds 1 event that events.xml lacks (the run ended "
                               "before it stored it there): the measurement's event list is without it, and a replay "
                               "of the measurement (/proc) gives it back"))
        << before.text;
    EXPECT_NE(std::string::npos, before.text.find("\"located\"")) << before.text;

    const BatchRun batch = RunBatch(folder, {"/input:" + Poco::Path(measurement).getFileName()});
    ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
    EXPECT_EQ(static_cast<std::size_t>(behind) + 1, Having(StoredEvents(measurement), "Note").size());
    const CommandOutput after = RunSummary(folder, measurement);
    EXPECT_EQ(0, after.exitCode) << after.text;
}

