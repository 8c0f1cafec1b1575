// The events a measurement stored open and replay as the version that stored them read them: an event with a
// Symbol of blanks alone, which the last version took from a GUI and stored, is served by an evaluation core and
// kept by a batch replay; one stored event that cannot be read is left out, named in the log and to the operator,
// and costs neither the other events nor the measurement. A replay that leaves such an event out keeps the file
// that held it under another name. The real program on the shipped data folder.
#include "support/BatchRun.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"
#include "support/RecordWithEvents.h"
#include "support/StoredDataFiles.h"
#include "support/SummaryRun.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

const int kStopWithinMs = 60000;
const int kToldWithinMs = 15000;
const char* const kGuiEventFile = "Channel_TVK_GUI01_event_000.dat";

// A reader keeps every character of a text, blanks alone too.
const unsigned int kReadOptions = pugi::parse_default | pugi::parse_ws_pcdata;

struct ReadEvent {
    std::string symbol;
    std::string description;
};

std::vector<ReadEvent> EventsOf(const pugi::xml_document& document)
{
    std::vector<ReadEvent> events;
    for (pugi::xml_node event : document.child("Events").child("EventList").children("Event"))
        events.push_back({event.child_value("Symbol"), event.child_value("Description")});
    return events;
}

// The events of a measurement's events.xml.
std::vector<ReadEvent> StoredEvents(const std::string& measurement)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file((measurement + "/events.xml").c_str(), kReadOptions)) << measurement;
    return EventsOf(document);
}

// The event list an evaluation core serves (custom data "events").
std::vector<ReadEvent> ServedEvents(GuiOperator& gui)
{
    const std::string list = CustomData(gui, "events");
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(list.c_str(), kReadOptions)) << list;
    return EventsOf(document);
}

// The symbols of the events with that description, in stored order.
std::vector<std::string> SymbolsOf(const std::vector<ReadEvent>& events, const std::string& description)
{
    std::vector<std::string> symbols;
    for (const ReadEvent& event : events)
        if (event.description == description)
            symbols.push_back(event.symbol);
    return symbols;
}

// Opens the measurement as an evaluator does, on an evaluation core that has just started.
void OpenToEvaluate(GuiOperator& gui, const std::string& name)
{
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    const pb::SuccessResponse opened = Open(gui, name);
    ASSERT_TRUE(opened.wasactionsuccessful()) << Reason(opened);
}

// Replaces the text in the GUI's event file, keeping the record's size: the record holds its event's text and
// NULs up to its end. Returns whether the text was there.
bool ReplaceInEventRecord(const std::string& measurement, const std::string& from, const std::string& to)
{
    const std::string path = measurement + "/" + kGuiEventFile;
    std::string bytes = CoreDataFolder::ReadText(path);
    const std::size_t at = bytes.find(from);
    if (at == std::string::npos || to.size() > from.size())
        return false;
    bytes.replace(at, from.size(), to);
    bytes.insert(bytes.find('\0', at), from.size() - to.size(), '\0');
    CoreDataFolder::WriteText(path, bytes);
    return true;
}

// Replaces every occurrence of the text in events.xml; returns how many there were.
int ReplaceInEventsXml(const std::string& measurement, const std::string& from, const std::string& to)
{
    const std::string path = measurement + "/events.xml";
    std::string text = CoreDataFolder::ReadText(path);
    int replaced = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++replaced;
    }
    CoreDataFolder::WriteText(path, text);
    return replaced;
}

}  // namespace

// The last version took "<Symbol> </Symbol>" from a GUI and stored the event as it stores every event: its text
// in a record of the GUI's event file and in events.xml. Such a folder (a core now refuses the symbol, so the
// folder is made from one recorded now, its placeholder symbol written as that version wrote the blank) opens
// in an evaluation core with the event served, and a batch replay keeps it.
TEST(CoreStoredEventsTest, AnEventWithABlankSymbolStoredByTheLastVersionOpensAndReplays)
{
    const std::string placeholder = "PlaceOfTheBlank";
    CoreDataFolder folder;
    const std::string measurement = RecordWithEvents(
        folder, {TrackEvent(placeholder, "blank symbol"), TrackEvent("Note", "after the blank")});
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();
    ASSERT_TRUE(ReplaceInEventRecord(measurement, ">" + placeholder + "</Symbol>", "> </Symbol>"));
    ASSERT_EQ(1, ReplaceInEventsXml(measurement, ">" + placeholder + "</Symbol>", "> </Symbol>"));

    // The batch replay runs on a copy, so that the evaluation core opens the folder as the last version left it.
    const std::string replayed = CopyOf(folder, name, "_replayed");
    const BatchRun batch = RunBatch(folder, {"/input:" + replayed});
    EXPECT_EQ(0, batch.exitCode) << batch.errors << batch.output;
    if (batch.exitCode == 0) {
        const std::vector<ReadEvent> events = StoredEvents(folder.Path("data/" + replayed));
        EXPECT_EQ(std::vector<std::string>{" "}, SymbolsOf(events, "blank symbol"));
        EXPECT_EQ(std::vector<std::string>{"Note"}, SymbolsOf(events, "after the blank"));
    }

    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_NO_FATAL_FAILURE(OpenToEvaluate(gui, name));
        EXPECT_EQ(name, Poco::Path(gui.OfflineState().openedmeasurement()).getFileName());
        const std::vector<ReadEvent> served = ServedEvents(gui);
        EXPECT_EQ(std::vector<std::string>{" "}, SymbolsOf(served, "blank symbol"));
        EXPECT_EQ(std::vector<std::string>{"Note"}, SymbolsOf(served, "after the blank"));
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
}

// A point measurement of events.xml and a record of the GUI's event file that cannot be read: the evaluation
// core opens the measurement with the other events and tells which event it left out, in the log and to the
// operator. A re-evaluation and a batch replay, which take the GUI's events from their file and the point
// measurements from events.xml, leave both out, name them, and keep each file that held one as it was, under
// another name: they write both files anew without them.
TEST(CoreStoredEventsTest, AStoredEventThatCannotBeReadIsLeftOutNamedAndItsFileKept)
{
    CoreDataFolder folder;
    const std::string measurement = RecordWithEvents(
        folder, {TrackEvent("Note", "first"), TrackEvent("Note", "second"), TrackEvent("Note", "third"),
                 TrackEvent("PointMeasurement", "pole")});
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();
    // The second record's text is no longer XML: its closing tag does not match.
    ASSERT_TRUE(ReplaceInEventRecord(measurement, ">second</Description>", ">second</Descriptiom>"));
    const std::string damagedRecords = CoreDataFolder::ReadText(measurement + "/" + kGuiEventFile);
    // The point measurement of events.xml has an origin that is no number.
    const std::string events = CoreDataFolder::ReadText(measurement + "/events.xml");
    const std::size_t pole = events.find(">pole</Description>");
    ASSERT_NE(std::string::npos, pole) << events;
    const std::size_t origin = events.rfind("<Origin>", pole);
    ASSERT_NE(std::string::npos, origin);
    const std::string damagedEvents =
        events.substr(0, origin) + "<Origin>x" + events.substr(events.find("</Origin>", origin));
    CoreDataFolder::WriteText(measurement + "/events.xml", damagedEvents);

    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_NO_FATAL_FAILURE(OpenToEvaluate(gui, name));
        EXPECT_TRUE(gui.WaitUntilTold("events.xml: 1 stored event cannot be read and is left out (event ",
                                      kToldWithinMs))
            << gui.NotificationText();
        const std::vector<ReadEvent> served = ServedEvents(gui);
        EXPECT_EQ(1u, SymbolsOf(served, "first").size());
        EXPECT_EQ(1u, SymbolsOf(served, "second").size());
        EXPECT_EQ(1u, SymbolsOf(served, "third").size());
        EXPECT_TRUE(SymbolsOf(served, "pole").empty());
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    EXPECT_NE(std::string::npos, folder.MainLogText("EVAL").find("Value - XML Element: <Origin>"))
        << "the log names why the event cannot be read";

    const std::string reEvaluated = CopyOf(folder, name, "_re-evaluated");
    const std::string reEvaluatedFolder = folder.Path("data/" + reEvaluated);
    {
        SCOPED_TRACE("re-evaluation");
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        const pb::SuccessResponse accepted = ReEvaluate(gui, reEvaluated);
        ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
        EXPECT_TRUE(gui.WaitUntilTold("record 2 at byte 16384", kToldWithinMs)) << gui.NotificationText();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWithinMs);
        while (!Poco::File(reEvaluatedFolder + "/" + kGuiEventFile + ".damaged").exists() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(gui.WaitForState("HWStandby", kStopWithinMs)) << gui.NotificationText();
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    // The re-evaluation writes the GUI's event file anew, without the record it could not read.
    EXPECT_EQ(2, RecordsIn(reEvaluatedFolder + "/" + kGuiEventFile));
    EXPECT_EQ(damagedRecords, CoreDataFolder::ReadText(reEvaluatedFolder + "/" + kGuiEventFile + ".damaged"));
    EXPECT_EQ(damagedEvents, CoreDataFolder::ReadText(reEvaluatedFolder + "/events.xml.damaged"));

    const BatchRun batch = RunBatch(folder, {"/input:" + name});
    ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
    // The head of 8192 bytes, then records of 8192: the second starts at 16384.
    const std::string named = std::string(kGuiEventFile) + ": 1 stored event cannot be read and is left out (record 2 "
                                                           "at byte 16384)";
    EXPECT_NE(std::string::npos, batch.errors.find(named)) << batch.errors;
    EXPECT_NE(std::string::npos, folder.MainLogText("PROC").find(named));
    const std::vector<ReadEvent> replayed = StoredEvents(measurement);
    EXPECT_EQ(1u, SymbolsOf(replayed, "first").size());
    EXPECT_TRUE(SymbolsOf(replayed, "second").empty());
    EXPECT_EQ(1u, SymbolsOf(replayed, "third").size());
    EXPECT_TRUE(SymbolsOf(replayed, "pole").empty());
    EXPECT_NE(std::string::npos, batch.errors.find("a point measurement of events.xml cannot be read")) << batch.errors;
    EXPECT_EQ(damagedRecords, CoreDataFolder::ReadText(measurement + "/" + kGuiEventFile + ".damaged"));
    EXPECT_EQ(damagedEvents, CoreDataFolder::ReadText(measurement + "/events.xml.damaged"));
}

namespace {

// One Event of events.xml damaged in place, the rest of the file as stored; where the damaged event begins.
struct DamagedEvent {
    const char* legend;
    // Changes the bytes of the event that begins at `begin` and ends (its closing tag included) at `end`.
    std::function<void(std::string& text, std::size_t begin, std::size_t end)> apply;
};

// The text of events.xml with the event of that description damaged; its number in the list and its byte.
std::string DamageEventOf(const std::string& events, const std::string& description, const DamagedEvent& damage,
                          int& number, std::size_t& byte)
{
    std::string text = events;
    const std::size_t described = text.find(">" + description + "</Description>");
    EXPECT_NE(std::string::npos, described) << text;
    byte = text.rfind("<Event>", described);
    number = 0;
    for (std::size_t at = text.find("<Event>"); at <= byte; at = text.find("<Event>", at + 1))
        ++number;
    damage.apply(text, byte, text.find("</Event>", described) + std::strlen("</Event>"));
    return text;
}

}  // namespace

// An Event of events.xml damaged in the middle of the file (a NUL in a value, a cut closing tag) hides no other
// event: the evaluation core serves the others and names the damaged one by its number and byte; a batch replay
// keeps every other event, the point measurement that events.xml alone holds too, names the damaged one, and
// keeps the damaged file under another name.
TEST(CoreStoredEventsTest, AnEventOfEventsXmlDamagedInTheMiddleCostsNoOtherEvent)
{
    CoreDataFolder folder;
    const std::string measurement = RecordWithEvents(
        folder, {TrackEvent("Note", "first"), TrackEvent("Note", "second"), TrackEvent("PointMeasurement", "pole"),
                 TrackEvent("Note", "third")});
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();
    const std::string events = CoreDataFolder::ReadText(measurement + "/events.xml");
    for (const char* description : {"first", "second", "pole", "third"})
        ASSERT_NE(std::string::npos, events.find(std::string(">") + description + "</Description>"))
            << "the recording did not store " << description << ":\n" << events;
    const DamagedEvent damages[] = {
        {"a NUL in its Level",
         [](std::string& text, std::size_t begin, std::size_t) { text[text.find("<Level>", begin) + 7] = '\0'; }},
        {"its closing tag cut",
         [](std::string& text, std::size_t, std::size_t end) { text.replace(end - 3, 3, "   "); }},
        // An Event inside a comment is no event, and does not cut the one before it short.
        {"a NUL in its Level, and an Event commented out after the next",
         [](std::string& text, std::size_t begin, std::size_t) {
             text[text.find("<Level>", begin) + 7] = '\0';
             const std::size_t afterPole = text.find("</Event>", text.find(">pole</Description>")) + 8;
             text.insert(afterPole, "<!-- <Event><Symbol>Note</Symbol><Description>gone</Description></Event> -->");
         }},
    };
    struct Copy {
        std::string name;
        std::string text;
        std::string place;
    };
    std::vector<Copy> copies;
    for (const DamagedEvent& damage : damages) {
        int number = 0;
        std::size_t byte = 0;
        Copy copy{CopyOf(folder, name, "_" + std::to_string(copies.size() + 1)), "", ""};
        copy.text = DamageEventOf(events, "second", damage, number, byte);
        copy.place = "event " + std::to_string(number) + " at byte " + std::to_string(byte);
        CoreDataFolder::WriteText(folder.Path("data/" + copy.name + "/events.xml"), copy.text);
        copies.push_back(copy);
    }

    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        for (std::size_t i = 0; i < copies.size(); ++i) {
            SCOPED_TRACE(damages[i].legend);
            const std::size_t toldBefore = gui.Notifications().size();
            const pb::SuccessResponse opened = Open(gui, copies[i].name);
            ASSERT_TRUE(opened.wasactionsuccessful()) << Reason(opened);
            EXPECT_TRUE(gui.WaitUntilTold("events.xml: 1 stored event cannot be read and is left out (" +
                                              copies[i].place + ")",
                                          kToldWithinMs, toldBefore))
                << gui.NotificationText();
            const std::vector<ReadEvent> served = ServedEvents(gui);
            EXPECT_EQ(1u, SymbolsOf(served, "first").size());
            EXPECT_TRUE(SymbolsOf(served, "second").empty());
            EXPECT_EQ(1u, SymbolsOf(served, "pole").size());
            EXPECT_EQ(1u, SymbolsOf(served, "third").size());
            EXPECT_TRUE(SymbolsOf(served, "gone").empty());
        }
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    for (const Copy& copy : copies)
        EXPECT_NE(std::string::npos, folder.MainLogText("EVAL").find(copy.place)) << "the log names the event";

    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(damages[i].legend);
        const BatchRun batch = RunBatch(folder, {"/input:" + copies[i].name});
        ASSERT_EQ(0, batch.exitCode) << batch.errors << batch.output;
        EXPECT_NE(std::string::npos, batch.errors.find(copies[i].place)) << batch.errors;
        // The GUI's event file still holds the damaged event: the replay writes it anew with the others.
        const std::string replayed = folder.Path("data/" + copies[i].name);
        const std::vector<ReadEvent> kept = StoredEvents(replayed);
        EXPECT_EQ(1u, SymbolsOf(kept, "first").size());
        EXPECT_EQ(1u, SymbolsOf(kept, "second").size());
        EXPECT_EQ(1u, SymbolsOf(kept, "pole").size()) << "the point measurement that events.xml alone holds is lost";
        EXPECT_EQ(1u, SymbolsOf(kept, "third").size());
        EXPECT_EQ(copies[i].text, CoreDataFolder::ReadText(replayed + "/events.xml.damaged"));
    }
    EXPECT_NE(std::string::npos, folder.MainLogText("PROC").find(copies[0].place));
}

namespace {

// Some 10 MB of events.xml, and a sixteenth of it.
constexpr std::size_t kLongEventsXmlBytes = 10u * 1000u * 1000u;
constexpr std::size_t kTimesAsLong = 16u;
// Sixteen times in proportion to the size, two hundred and fifty-six in its square (a cut that searched the list
// to its end again for every unclosed opener); what every open costs besides brings both down, to some twelve and
// some hundred. The bound lies about three times from each.
const double kMostCpuRatio = 36.0;
// Each file is opened this often, the two in turn; the least processor time of each counts.
const int kOpensOfEach = 3;

// The stored events.xml with its event of that description repeated while more(text so far, events so far) says so,
// each copy with a description of its own ("note <n>") and changed by damage.
std::string RepeatedEventsXml(const std::string& stored, const std::string& description,
                              const std::function<bool(const std::string& text, int events)>& more,
                              const std::function<std::string(const std::string&)>& damage, int& events)
{
    const std::size_t described = stored.find(">" + description + "</Description>");
    const std::size_t begin = stored.rfind("        <Event>", described);
    const std::size_t end = stored.find("</Event>\r\n", described) + std::strlen("</Event>\r\n");
    const std::string event = stored.substr(begin, end - begin);
    const std::size_t listBegin = stored.find("<EventList>\r\n") + std::strlen("<EventList>\r\n");
    std::string text = stored.substr(0, listBegin);
    for (events = 0; more(text, events); ++events) {
        std::string copy = event;
        copy.replace(copy.find(">" + description + "<") + 1, description.size(), "note " + std::to_string(events));
        text += damage(copy);
    }
    return text + stored.substr(stored.find("    </EventList>"));
}

// The stored events.xml with its event of that description repeated up to the size.
std::string LongEventsXml(const std::string& stored, const std::string& description, std::size_t bytes,
                          const std::function<std::string(const std::string&)>& damage, int& events)
{
    return RepeatedEventsXml(
        stored, description, [bytes](const std::string& text, int) { return text.size() < bytes; }, damage, events);
}

// The processor time the core has taken so far, all its threads together: what its work costs, however long a
// busy machine keeps it waiting for a processor. -1 when it cannot be read.
double CoreCpuSeconds(pid_t core)
{
    clockid_t clock = 0;
    timespec spent{};
    if (::clock_getcpuclockid(core, &clock) != 0 || ::clock_gettime(clock, &spent) != 0)
        return -1.0;
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

// The processor time the core takes to open the measurement, from the command to its answer; -1 when it is
// refused. A measurement open before is closed first, apart.
double OpenCpuSeconds(CoreProcess& core, GuiOperator& gui, const std::string& name)
{
    const pb::SuccessResponse closed = Open(gui, "");
    EXPECT_TRUE(closed.wasactionsuccessful()) << Reason(closed);
    const double before = CoreCpuSeconds(core.Pid());
    const pb::SuccessResponse opened = Open(gui, name);
    const double after = CoreCpuSeconds(core.Pid());
    EXPECT_TRUE(opened.wasactionsuccessful()) << name << ": " << Reason(opened);
    return opened.wasactionsuccessful() && before >= 0.0 && after >= 0.0 ? after - before : -1.0;
}

// An event with a comment that is never closed before its end: a damage that leaves the event unreadable.
std::string WithUnclosedComment(const std::string& event)
{
    const std::size_t close = event.find("        </Event>");
    return event.substr(0, close) + "<!--" + event.substr(close);
}

}  // namespace

// An events.xml whose every event holds a comment that is never closed (a damage that leaves each event
// unreadable) opens in processor time in proportion to its size: its list is cut into its events in one pass, not
// searched to its end again for every unclosed opener. Every event is left out and told.
TEST(CoreStoredEventsTest, AnEventsXmlWithAnUnclosedCommentInEveryEventOpensInTimeInProportionToItsSize)
{
    CoreDataFolder folder;
    const std::string measurement = RecordWithEvents(folder, {TrackEvent("Note", "template")});
    ASSERT_FALSE(measurement.empty());
    const std::string stored = CoreDataFolder::ReadText(measurement + "/events.xml");
    ASSERT_NE(std::string::npos, stored.find(">template</Description>")) << stored;
    const std::string name = Poco::Path(measurement).getFileName();
    struct Damaged {
        std::string name;
        std::size_t bytes;
        int events = 0;
        double leastSeconds = -1.0;
    };
    Damaged files[] = {{CopyOf(folder, name, "_short"), kLongEventsXmlBytes / kTimesAsLong},
                       {CopyOf(folder, name, "_long"), kLongEventsXmlBytes}};
    for (Damaged& file : files)
        CoreDataFolder::WriteText(folder.Path("data/" + file.name + "/events.xml"),
                                  LongEventsXml(stored, "template", file.bytes, WithUnclosedComment, file.events));

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    ASSERT_GE(CoreCpuSeconds(core.Pid()), 0.0) << "the core's processor time cannot be read";
    for (int open = 0; open < kOpensOfEach; ++open)
        for (Damaged& file : files) {
            SCOPED_TRACE(file.name + ", open " + std::to_string(open));
            const std::size_t toldBefore = gui.Notifications().size();
            const double seconds = OpenCpuSeconds(core, gui, file.name);
            ASSERT_GE(seconds, 0.0);
            EXPECT_TRUE(gui.WaitUntilTold("events.xml: " + std::to_string(file.events) +
                                              " stored events cannot be read and are left out (event 1 at byte ",
                                          kToldWithinMs, toldBefore));
            file.leastSeconds = open == 0 ? seconds : std::min(file.leastSeconds, seconds);
        }
    const Damaged& shorter = files[0];
    const Damaged& longer = files[1];
    std::cout << "[ open ] processor time of the least open: " << shorter.leastSeconds << " s for " << shorter.bytes
              << " bytes, " << longer.leastSeconds << " s for " << longer.bytes << " bytes" << std::endl;
    EXPECT_LE(longer.leastSeconds, kMostCpuRatio * shorter.leastSeconds)
        << "the core took " << shorter.leastSeconds << " s of processor time to open " << shorter.events
        << " damaged events (" << shorter.bytes << " bytes), " << longer.leastSeconds << " s for " << longer.events
        << " (" << longer.bytes << " bytes)";
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

namespace {

// The event buffer's records: an evaluation holds at most so many events of a measurement.
constexpr int kEventBufferRecords = 100000;

}  // namespace

// An events.xml of as many events as the event buffer holds opens with every one of them, and nothing is told; one
// more leaves the oldest out, told.
TEST(CoreStoredEventsTest, AnEventsXmlOfAsManyEventsAsTheEventBufferHoldsOpensWhole)
{
    CoreDataFolder folder;
    const std::string measurement = RecordWithEvents(folder, {TrackEvent("Note", "template")});
    ASSERT_FALSE(measurement.empty());
    const std::string stored = CoreDataFolder::ReadText(measurement + "/events.xml");
    ASSERT_NE(std::string::npos, stored.find(">template</Description>")) << stored;
    const std::string name = Poco::Path(measurement).getFileName();
    for (const int count : {kEventBufferRecords, kEventBufferRecords + 1}) {
        SCOPED_TRACE(count);
        const std::string copy = CopyOf(folder, name, "_" + std::to_string(count));
        int events = 0;
        // The first copy keeps the template's text, as the GUI's event file holds it.
        const auto template0 = [](std::string event) {
            const std::size_t first = event.find(">note 0<");
            if (first != std::string::npos)
                event.replace(first + 1, std::strlen("note 0"), "template");
            return event;
        };
        CoreDataFolder::WriteText(folder.Path("data/" + copy + "/events.xml"),
                                  RepeatedEventsXml(
                                      stored, "template", [count](const std::string&, int made) { return made < count; },
                                      template0, events));
        ASSERT_EQ(count, events);
        const CommandOutput summary = RunSummary(folder, folder.Path("data/" + copy));
        EXPECT_EQ(kEventBufferRecords, SummarizedEvents(summary.text)) << summary.text;
        const bool more = count > kEventBufferRecords;
        EXPECT_EQ(more ? 1 : 0, summary.exitCode) << summary.text;
        EXPECT_EQ(more, summary.text.find("the first 1 are left out of it") != std::string::npos) << summary.text;
    }
}
