// Two GUIs on one real core: one opens, closes and re-opens a stored measurement while the other asks what
// describes it (the event list, the measurement info) and inserts the operator's notes and measurement notes;
// and a GUI reads the event list while the trolley measures and the core places the events it is given.
// Every reply is whole and of one state: an info or an event list describes the measurement open before a
// request of the other GUI or after it, never the moment between the close and the open of a re-open. Every
// note the core accepts is stored, measurement notes reach the measurement open when they were accepted, and
// the core lives on. Under ThreadSanitizer a racy read ends the core with a report.
#include "support/FastMeasurement.h"
#include "support/GuiLink.h"
#include "support/LiveSteps.h"
#include "support/RealCore.h"
#include "support/ServedRecords.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// Steps enough for some hundred events of the operator placed while measuring.
constexpr int64_t kSteps = 300;
constexpr int kMeasureBoundMs = 400000;
constexpr int kReopens = 12;
constexpr int kOpensAndCloses = 12;
// Where the other GUI's notes had too few turns among the opens and closes, more of them, at most this many.
constexpr int kMostOpensAndCloses = 60;

std::string NoteXml(const std::string& marker)
{
    return "<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>" + marker +
           "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
}

// Inserts the operator's note of the marker; whether the core accepted it.
bool InsertNote(GuiLink& gui, const std::string& marker)
{
    pb::CommandInsertTrackEvents insert;
    insert.add_trackeventsxml(NoteXml(marker));
    pb::SuccessResponse answer;
    return gui.Ask(pb::mc_CommandInsertTrackEvents, insert, pb::mc_SuccessResponse, answer) &&
           answer.wasactionsuccessful();
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The event list of custom data "events", or false (the fault kept) when the link broke or the reply holds
// no such entry.
bool AskEventList(GuiLink& gui, std::string& list)
{
    pb::RequestCustomData request;
    request.add_keys("events");
    pb::ResponseCustomData reply;
    if (!gui.Ask(pb::mc_RequestCustomData, request, pb::mc_ResponseCustomData, reply))
        return false;
    for (const pb::KeyValue& entry : reply.data())
        if (entry.key() == "events") {
            list = entry.value();
            return true;
        }
    gui.Fault("the custom data holds no entry \"events\"");
    return false;
}

bool AskInfo(GuiLink& gui, pb::ResponseMeasurementInfo& info)
{
    return gui.Ask(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo, info);
}

// What a GUI reads of an event list: each event whole, as the data thread wrote it before or after it placed
// it. An event placed names both the location's signal and the group of its sample index; one not placed yet
// names neither. Empty when the list is whole, else what is wrong with it.
std::string EventListFault(const std::string& list, std::vector<std::string>* notes = nullptr)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_string(list.c_str());
    if (!parsed)
        return std::string("the list does not parse: ") + parsed.description();
    const pugi::xml_node eventList = document.child("Events").child("EventList");
    if (!eventList)
        return "the list has no Events/EventList";
    for (pugi::xml_node event : eventList.children("Event")) {
        if (std::string(event.child_value("Symbol")).empty())
            return "an event without a symbol";
        const bool located = !std::string(event.child("Location").attribute("Symbol").value()).empty();
        const bool sampled = !std::string(event.child("SampleIndex").attribute("Group").value()).empty();
        if (located != sampled)
            return "an event placed in part: " + std::string(event.child_value("Description"));
        if (notes != nullptr && std::string(event.child_value("Symbol")) == "Note")
            notes->push_back(event.child_value("Description"));
    }
    return "";
}

bool HoldsNoEvent(const std::string& list)
{
    return list.find("<Event>") == std::string::npos;
}

// The samples an info gives the signal, -1 when it names no such signal.
int64_t SamplesOf(const pb::ResponseMeasurementInfo& info, const std::string& signal)
{
    for (const pb::SignalInfo& entry : info.signalinfo())
        if (entry.signalkey().signalid() == signal)
            return static_cast<int64_t>(entry.numberofsamples());
    return -1;
}

class TwoGuisEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<CoreDataFolder>();
        s_liveFaults.clear();
        RecordWhileTheListIsRead();
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // The operator records a measurement with notes while the other GUI reads the event list without pause.
    static void RecordWhileTheListIsRead();

    // Opens the recorded measurement on the operator's link: the reason when it is refused.
    static std::string OpenRecorded(GuiLink& gui, const std::string& name)
    {
        pb::CommandOpenMeasurement open;
        open.set_measurementpath(name);
        pb::SuccessResponse answer;
        if (!gui.Ask(pb::mc_CommandOpenMeasurement, open, pb::mc_SuccessResponse, answer))
            return "the link broke";
        return answer.wasactionsuccessful() ? "" : "refused: " + answer.failurereason().msgid();
    }

    static std::unique_ptr<CoreDataFolder> s_folder;
    static std::string s_name;
    static std::vector<std::string> s_liveFaults;
    static std::set<std::string> s_acceptedWhileMeasuring;
    static int s_listsWhileMeasuring;
    static std::size_t s_mostNotesListed;
};

std::unique_ptr<CoreDataFolder> TwoGuisEventsTest::s_folder;
std::string TwoGuisEventsTest::s_name;
std::vector<std::string> TwoGuisEventsTest::s_liveFaults;
std::set<std::string> TwoGuisEventsTest::s_acceptedWhileMeasuring;
int TwoGuisEventsTest::s_listsWhileMeasuring = 0;
std::size_t TwoGuisEventsTest::s_mostNotesListed = 0;

void TwoGuisEventsTest::RecordWhileTheListIsRead()
{
    FastMeasurement measurement(*s_folder);
    if (!measurement.Fault().empty()) {
        s_liveFaults.push_back(measurement.Fault());
        return;
    }
    CoreProcess& core = measurement.Core();
    GuiOperator& operatorGui = measurement.Operator();
    GuiLink first(operatorGui, "operator's GUI");
    GuiLink second(core, "second GUI");
    std::atomic<bool> measuring{true};
    std::thread reader([&] {
        // The notes a list names only grow while the run goes on; each list is whole.
        std::size_t notesBefore = 0;
        while (measuring.load() && second.IsLinked()) {
            std::string list;
            if (!AskEventList(second, list))
                break;
            std::vector<std::string> notes;
            const std::string fault = EventListFault(list, &notes);
            if (!fault.empty())
                second.Fault("measuring: " + fault);
            if (notes.size() < notesBefore)
                second.Fault("measuring: a list of " + std::to_string(notes.size()) + " notes after one of " +
                             std::to_string(notesBefore));
            notesBefore = std::max(notesBefore, notes.size());
            ++s_listsWhileMeasuring;
        }
        s_mostNotesListed = notesBefore;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMeasureBoundMs);
    for (int note = 0; first.IsLinked() && std::chrono::steady_clock::now() < deadline; ++note) {
        const std::string marker = "live-" + std::to_string(note);
        if (InsertNote(first, marker))
            s_acceptedWhileMeasuring.insert(marker);
        if (note % 20 == 0 && NewestStep(first) >= kSteps - 1)
            break;
        // An operator's pace, fast: a few notes on each step.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    measuring = false;
    reader.join();
    const std::string broken = BrokenLinkFault(core, first, second);
    if (!broken.empty())
        s_liveFaults.push_back(broken);
    if (first.IsLinked()) {
        operatorGui.StopMeasurement();
        if (operatorGui.Quit() != 0)
            s_liveFaults.push_back("the core did not quit cleanly: " + core.Output());
    }
    for (const std::string& fault : FaultsOf(first, second))
        s_liveFaults.push_back(fault);
    const std::vector<std::string> measurements = s_folder->Measurements();
    if (measurements.size() != 1u) {
        s_liveFaults.push_back(std::to_string(measurements.size()) + " measurements recorded");
        return;
    }
    s_name = Poco::Path(measurements[0]).getFileName();
}

}  // namespace

// While the trolley measures, the core places the operator's notes as the trolley reaches them, and a GUI that
// reads the event list meanwhile gets each event whole; every note the core accepted is stored.
TEST_F(TwoGuisEventsTest, TheEventListReadWhileEventsArePlacedIsWholeAndEveryNoteIsStored)
{
    ASSERT_TRUE(s_liveFaults.empty()) << FaultText(s_liveFaults);
    ASSERT_FALSE(s_name.empty());
    EXPECT_GT(s_listsWhileMeasuring, 20) << "the list was read few times while measuring";
    EXPECT_GT(s_mostNotesListed, 20u) << "the lists named few of the notes";
    ASSERT_GT(s_acceptedWhileMeasuring.size(), 50u);
    const std::string events = CoreDataFolder::ReadText(s_folder->Path("data/" + s_name + "/events.xml"));
    for (const std::string& marker : s_acceptedWhileMeasuring)
        EXPECT_EQ(1u, Occurrences(events, ">" + marker + "</Description>")) << marker << " is not stored once";
}

// One GUI re-opens the measurement that is open, again and again, and then closes and opens it, while the other
// asks for its info and its event list: each answer describes the measurement open, or none, whole.
TEST_F(TwoGuisEventsTest, AnInfoOrAnEventListDescribesTheMeasurementBeforeOrAfterAReopenWhole)
{
    ASSERT_TRUE(s_liveFaults.empty()) << FaultText(s_liveFaults);
    CoreProcess core(*s_folder, "/eval");
    GuiOperator operatorGui(core);
    ASSERT_TRUE(operatorGui.IsConnected());
    ASSERT_TRUE(operatorGui.WaitForState("HWStandby"));
    GuiLink first(operatorGui, "operator's GUI");
    GuiLink second(core, "second GUI");
    ASSERT_EQ("", OpenRecorded(first, s_name));
    pb::ResponseMeasurementInfo openInfo;
    std::string openList;
    ASSERT_TRUE(AskInfo(second, openInfo) && AskEventList(second, openList)) << FaultText(second.Faults());
    ASSERT_EQ(s_name, openInfo.filename());
    ASSERT_GT(SamplesOf(openInfo, "Events"), 0);
    ASSERT_GT(SamplesOf(openInfo, "ln"), 0);
    ASSERT_EQ("", EventListFault(openList));
    ASSERT_FALSE(HoldsNoEvent(openList));
    const std::string openInfoBytes = openInfo.SerializeAsString();

    for (const bool closesToo : {false, true}) {
        SCOPED_TRACE(closesToo ? "opens and closes" : "re-opens");
        std::atomic<bool> changing{true};
        int infos = 0;
        int closedInfos = 0;
        int lists = 0;
        std::thread describer([&] {
            for (int ask = 0; changing.load() && second.IsLinked(); ++ask) {
                pb::ResponseMeasurementInfo info;
                std::string list;
                if (ask % 2 == 0 && AskInfo(second, info)) {
                    ++infos;
                    const bool closed = info.filename() != s_name && SamplesOf(info, "Events") == 0 &&
                                        SamplesOf(info, "ln") == 0;
                    closedInfos += closed ? 1 : 0;
                    if (closed ? !closesToo : info.SerializeAsString() != openInfoBytes)
                        second.Fault("an info of " + info.filename() + " with " +
                                     std::to_string(SamplesOf(info, "Events")) + " events and " +
                                     std::to_string(SamplesOf(info, "ln")) + " steps");
                } else if (ask % 2 == 1 && AskEventList(second, list)) {
                    ++lists;
                    if (list != openList && !(closesToo && HoldsNoEvent(list) && EventListFault(list).empty()))
                        second.Fault("an event list of " + std::to_string(Occurrences(list, "<Event>")) +
                                     " events, " + std::to_string(list.size()) + " bytes");
                }
            }
        });
        for (int change = 0; change < (closesToo ? kOpensAndCloses : kReopens) && first.IsLinked(); ++change) {
            const std::string name = closesToo && change % 2 == 0 ? "" : s_name;
            const std::string refusal = OpenRecorded(first, name);
            if (!refusal.empty())
                first.Fault("open \"" + name + "\" " + refusal);
            // A GUI's own pace between two opens, which lets the other's requests in between.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * (change % 3)));
        }
        changing = false;
        describer.join();
        std::cout << "[ described ] " << infos << " infos (" << closedInfos << " of none), " << lists << " lists"
                  << std::endl;
        EXPECT_GT(infos, 0);
        EXPECT_GT(lists, 0);
    }
    const std::vector<std::string> faults = FaultsOf(first, second);
    EXPECT_TRUE(faults.empty()) << FaultText(faults);
    EXPECT_TRUE(core.IsRunning()) << core.Output();
    EXPECT_EQ(0, operatorGui.QuitWhenAccepted()) << core.Output();
}

// On a measurement core with the measurement open, one GUI re-opens and closes it while the other inserts the
// operator's notes and sets the measurement notes: no note the core accepts is lost (it waits for the next
// run, which stores it), and the measurement notes reach the measurement open when they were accepted, never
// the data folder itself.
TEST_F(TwoGuisEventsTest, NotesInsertedWhileTheOtherReopensAreKeptAndReachTheirMeasurement)
{
    ASSERT_TRUE(s_liveFaults.empty()) << FaultText(s_liveFaults);
    const std::string folderNotes = s_folder->Path("data/Notes.txt");
    const std::string measurementNotes = s_folder->Path("data/" + s_name + "/Notes.txt");
    std::set<std::string> acceptedNotes;
    std::string lastAcceptedMeasurementNotes;
    int refusedMeasurementNotes = 0;
    {
        CoreProcess core(*s_folder, "/meas");
        GuiOperator operatorGui(core);
        ASSERT_TRUE(operatorGui.IsConnected());
        operatorGui.HwUp();
        GuiLink first(operatorGui, "operator's GUI");
        GuiLink second(core, "second GUI");
        ASSERT_EQ("", OpenRecorded(first, s_name));
        std::atomic<bool> changing{true};
        std::atomic<int> notesAccepted{0};
        std::atomic<bool> measurementNotesAccepted{false};
        std::thread noter([&] {
            for (int note = 0; changing.load() && second.IsLinked(); ++note) {
                const std::string marker = "waiting-" + std::to_string(note);
                if (note % 2 == 0) {
                    if (InsertNote(second, marker)) {
                        acceptedNotes.insert(marker);
                        ++notesAccepted;
                    }
                    continue;
                }
                pb::CustomCommand notes;
                notes.set_commandid("SetMeasurementNotes");
                pb::KeyValue* parameter = notes.add_parameters();
                parameter->set_key("notes");
                parameter->set_value(marker);
                pb::SuccessResponse answer;
                if (!second.Ask(pb::mc_CustomCommand, notes, pb::mc_SuccessResponse, answer))
                    break;
                if (answer.wasactionsuccessful()) {
                    lastAcceptedMeasurementNotes = marker;
                    measurementNotesAccepted = true;
                } else if (answer.failurereason().msgid().find("no measurement is open") != std::string::npos)
                    ++refusedMeasurementNotes;
                else
                    second.Fault("the measurement notes refused: " + answer.failurereason().msgid());
            }
        });
        // The GUIs' turns depend on the machine's processors: the changes go on until the notes have had a few
        // of their own among them.
        const auto notesHadTheirTurns = [&] { return notesAccepted.load() > 5 && measurementNotesAccepted.load(); };
        for (int change = 0; (change < kOpensAndCloses || !notesHadTheirTurns()) &&
                             change < kMostOpensAndCloses && first.IsLinked();
             ++change) {
            const std::string name = change % 3 == 2 ? "" : s_name;
            const std::string refusal = OpenRecorded(first, name);
            if (!refusal.empty())
                first.Fault("open \"" + name + "\" " + refusal);
        }
        changing = false;
        noter.join();
        // The notes that waited go into the next run.
        OpenRecorded(first, "");
        ASSERT_TRUE(operatorGui.WaitForState("HWUp"));
        operatorGui.StartMeasurement();
        EXPECT_TRUE(operatorGui.WaitForStepRecords(20));
        operatorGui.StopMeasurement();
        const std::vector<std::string> faults = FaultsOf(first, second);
        EXPECT_TRUE(faults.empty()) << FaultText(faults);
        EXPECT_TRUE(core.IsRunning()) << core.Output();
        EXPECT_EQ(0, operatorGui.Quit()) << core.Output();
    }
    std::cout << "[ noted ] " << acceptedNotes.size() << " notes accepted, measurement notes refused "
              << refusedMeasurementNotes << " times" << std::endl;
    EXPECT_FALSE(Poco::File(folderNotes).exists()) << "measurement notes were written into the data folder itself";
    ASSERT_FALSE(lastAcceptedMeasurementNotes.empty());
    EXPECT_EQ(lastAcceptedMeasurementNotes, CoreDataFolder::ReadText(measurementNotes));
    ASSERT_GT(acceptedNotes.size(), 5u);
    std::string newRun;
    for (const std::string& measurement : s_folder->Measurements())
        if (Poco::Path(measurement).getFileName() != s_name)
            newRun = measurement;
    ASSERT_FALSE(newRun.empty()) << "the run after the notes made no measurement";
    const std::string events = CoreDataFolder::ReadText(newRun + "/events.xml");
    for (const std::string& marker : acceptedNotes)
        EXPECT_EQ(1u, Occurrences(events, ">" + marker + "</Description>"))
            << marker << " was accepted but the next run does not store it once";
}
