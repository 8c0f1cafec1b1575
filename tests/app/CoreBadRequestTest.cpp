// The real program refuses a bad request of the GUI with a reason and stays usable: a measurement folder
// whose name holds control characters or names a file, a measurement whose header.xml cannot be read (the
// reason names the file, and the next request is taken; a signal file that lost part of its head refuses
// nothing), a failed auto-calibration start followed by
// a re-evaluation that cannot run, and start values, texts, notes, track events and paths that a stored
// measurement could not carry. Afterwards the operator still measures or opens, the core quits cleanly, and
// every measurement it made opens and replays.
#include "messages/MessageFrame.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"
#include "support/ReopenedMeasurements.h"
#include "support/ReplayedMeasurement.h"
#include "support/SlowDisk.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace realcore;

namespace {

// A refused request returns within this bound; a core that dead-ends fails the test this soon.
const int kStateBoundMs = 15000;

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

pb::ResponseMeasurementInfo MeasurementInfo(GuiOperator& gui)
{
    return gui.Client().Ask<pb::ResponseMeasurementInfo>(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(),
                                                         pb::mc_ResponseMeasurementInfo);
}

// The value of a custom-data entry of the measurement description, or "(none)".
std::string DescriptionEntry(const pb::ResponseMeasurementInfo& info, const std::string& key)
{
    for (const pb::KeyValue& entry : info.userinfo().customdata())
        if (entry.key() == key)
            return entry.value();
    return "(none)";
}

// The text of the element in an XML text, or "(none)".
std::string ElementText(const std::string& xml, const std::string& openingTag, const std::string& closingTag)
{
    const std::size_t start = xml.find(openingTag);
    const std::size_t end = start == std::string::npos ? start : xml.find(closingTag, start);
    if (end == std::string::npos)
        return "(none)";
    return xml.substr(start + openingTag.size(), end - start - openingTag.size());
}

// Each byte of the three in the folder name below becomes one U+FFFD on the wire.
const std::string kThreeReplacementCharacters = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";

}  // namespace

TEST(CoreBadRequestTest, AnEvaluationCoreRefusesFoldersItCannotOpenAndStaysUsable)
{
    CoreDataFolder folder;
    CoreDataFolder::WriteText(folder.Path("data/not-a-measurement.txt"), "text");
    Poco::File(folder.Path("data/empty-folder")).createDirectories();
    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));

    const struct {
        const char* legend;
        std::string path;
        std::string reason;
    } refused[] = {
        {"NUL first", std::string("\0abc", 4), "control character"},
        {"NUL inside", std::string("TVK_1\0/x", 8), "control character"},
        {"line break", "TVK\n1", "control character"},
        {"a file, not a folder", "not-a-measurement.txt", "no measurement folder 'not-a-measurement.txt'"},
        {"no such folder", "TVK_000000000000", "no measurement folder 'TVK_000000000000'"},
        {"bytes that are no UTF-8", "\xff\xfe\xfd", "no measurement folder"},
        {"a folder that holds no measurement", "empty-folder", "Cannot open file cfg_zav.xml: empty-folder holds no "
                                                              "measurement: there is no "},
    };
    for (const auto& request : refused) {
        const pb::SuccessResponse answer = Open(gui, request.path);
        EXPECT_FALSE(answer.wasactionsuccessful()) << request.legend;
        EXPECT_NE(std::string::npos, Reason(answer).find(request.reason)) << request.legend << ": " << Reason(answer);
        ASSERT_TRUE(gui.WaitForState("HWStandby", kStateBoundMs)) << request.legend;
    }
    // Each is refused at the request: no open was tried.
    EXPECT_FALSE(gui.WasTold("Error during opening of measurement!")) << gui.NotificationText();
    EXPECT_FALSE(gui.WasTold("Fatal error")) << gui.NotificationText();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

namespace {

// A busy machine, on which the evaluation core's way back from an error takes a while: it reloads its
// configuration on the way, and every read in the configuration's folder is slow.
std::map<std::string, std::string> SlowConfigurationReads(const CoreDataFolder& folder)
{
    return SlowDiskUnder(folder.Path("postprocess/"), 100);
}

// A copy of the measurement in data/ under the name, with one of its data files cut to the size given.
std::string CopyWithAFileCut(const CoreDataFolder& folder, const std::string& measurement, const std::string& name,
                             const std::string& file, std::size_t size)
{
    const std::string copy = folder.Path("data/" + name);
    Poco::File(measurement).copyTo(copy);
    std::string bytes = CoreDataFolder::ReadText(copy + "/" + file);
    bytes.resize(std::min(size, bytes.size()));
    CoreDataFolder::WriteText(copy + "/" + file, bytes);
    return copy + "/" + file;
}

}  // namespace

// An evaluation core refuses a measurement whose header.xml cannot be read, and says which file and what is
// wrong with it, in the answer and to the operator. It answers once it takes the next request, at once: a GUI
// that opens another measurement or quits right after the refusal is not refused, also when the core's way
// back from the failed open is slow.
TEST(CoreBadRequestTest, AnUnreadableHeaderIsNamedInTheRefusalAndTheNextRequestIsTaken)
{
    CoreDataFolder folder;
    const std::string measurement = RecordMeasurement(folder);
    ASSERT_FALSE(measurement.empty());
    const std::size_t headerSize = CoreDataFolder::ReadText(measurement + "/header.xml").size();
    const struct {
        const char* name;
        std::string cutFile;
    } copies[] = {
        {"TVK_cut_short", CopyWithAFileCut(folder, measurement, "TVK_cut_short", "header.xml", 100)},
        {"TVK_cut_at_its_end",
         CopyWithAFileCut(folder, measurement, "TVK_cut_at_its_end", "header.xml", headerSize - 20)},
    };
    CoreProcess core(folder, "/eval", SlowConfigurationReads(folder));
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        const auto asked = std::chrono::steady_clock::now();
        const pb::SuccessResponse refused = Open(gui, copy.name);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(kStateBoundMs));
        EXPECT_FALSE(refused.wasactionsuccessful());
        EXPECT_EQ(0u, Reason(refused).find("Cannot open the measurement: ")) << Reason(refused);
        EXPECT_NE(std::string::npos, Reason(refused).find(copy.cutFile)) << Reason(refused);
        gui.Status();
        EXPECT_TRUE(gui.WasTold("Error during opening of measurement! ")) << gui.NotificationText();
        EXPECT_TRUE(gui.WasTold(copy.cutFile)) << gui.NotificationText();
    }
    // The GUI's next request follows the refusal at once: an open, then a quit.
    const std::string failedOpen = "Cannot open the measurement: ";
    EXPECT_NE(std::string::npos, Reason(Open(gui, copies[0].name)).find(failedOpen));
    const pb::SuccessResponse next = Open(gui, Poco::Path(measurement).getFileName());
    EXPECT_TRUE(next.wasactionsuccessful()) << "an open right after a refused open: " << Reason(next);
    EXPECT_NE(std::string::npos, Reason(Open(gui, copies[1].name)).find(failedOpen));
    const pb::SuccessResponse quit = gui.Command(pb::mc_CommandQuit, pb::CommandQuit());
    EXPECT_TRUE(quit.wasactionsuccessful()) << "a quit right after a refused open: " << Reason(quit);
    EXPECT_EQ(0, core.WaitForExit(GuiOperator::kExitTimeoutMs)) << core.Output();
}

// A signal file that lost part of its 8192-byte head refuses nothing: the evaluation core opens the measurement
// without that signal's values and tells the operator which file and which signal. Batch processing rebuilds
// the signal files from the stored channels without reading them: it replays such a folder, which then opens
// whole.
TEST(CoreBadRequestTest, ASignalFileWithItsHeadCutShortOpensWithoutItsSignalUntilABatchRunRebuildsIt)
{
    CoreDataFolder folder;
    const std::string measurement = RecordMeasurement(folder);
    ASSERT_FALSE(measurement.empty());
    const std::string cutFile = CopyWithAFileCut(folder, measurement, "TVK_cut_short", "Signal_ln.dat", 100);
    const std::string told = "CLoader::Start - the file Signal_ln.dat cannot be read; these signals have no value: ln";
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        gui.OpenMeasurement("TVK_cut_short");
        EXPECT_TRUE(gui.WaitUntilTold(told)) << gui.NotificationText();
        EXPECT_TRUE(gui.WasTold("Loader - truncated header in file : " + cutFile)) << gui.NotificationText();
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_EQ(0, ReplayInBatch(folder, folder.Path("data/TVK_cut_short")));
    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    gui.OpenMeasurement("TVK_cut_short");
    gui.Status();
    EXPECT_FALSE(gui.WasTold("CLoader::Start")) << gui.NotificationText();
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

TEST(CoreBadRequestTest, ARefusedAutoCalibrationStartAndAFailedReEvaluationLeaveTheCoreMeasuring)
{
    CoreDataFolder folder;
    CoreDataFolder::WriteText(folder.Path("data/not-a-measurement.txt"), "text");
    Poco::File(folder.Path("data/TVK_000000000000")).createDirectory();
    CoreDataFolder::WriteText(folder.Path("data/TVK_000000000000/operator.txt"), "kept");
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();

    // The shipped configuration calibrates no gauge channel: the start is refused, naming what to add, and the
    // core stays in HW up.
    {
        pb::CommandStartMeasurement autoCalibration = GuiOperator::ContinuousStart();
        autoCalibration.set_measurementmode(pb::autoCalibration);
        const pb::SuccessResponse refused = gui.Command(pb::mc_CommandStartMeasurement, autoCalibration);
        EXPECT_FALSE(refused.wasactionsuccessful());
        EXPECT_NE(std::string::npos, Reason(refused).find("has no linear calibration")) << Reason(refused);
        ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs));
    }

    // A file names no measurement folder: refused at the request, naming where the core looked.
    {
        pb::CommandReEvaluate reEvaluate;
        reEvaluate.set_reevaluatefilename("not-a-measurement.txt");
        *reEvaluate.mutable_userinfo() = GuiOperator::ContinuousStart().userinfo();
        const pb::SuccessResponse reEvaluation = gui.Command(pb::mc_CommandReEvaluate, reEvaluate);
        EXPECT_FALSE(reEvaluation.wasactionsuccessful());
        EXPECT_NE(std::string::npos, Reason(reEvaluation).find("no measurement folder 'not-a-measurement.txt'"))
            << Reason(reEvaluation);
    }
    // A folder of the operator's that holds no measurement: refused at the request, naming the header it lacks,
    // and nothing of the folder is touched.
    {
        pb::CommandReEvaluate reEvaluate;
        reEvaluate.set_reevaluatefilename("TVK_000000000000");
        *reEvaluate.mutable_userinfo() = GuiOperator::ContinuousStart().userinfo();
        const pb::SuccessResponse reEvaluation = gui.Command(pb::mc_CommandReEvaluate, reEvaluate);
        EXPECT_FALSE(reEvaluation.wasactionsuccessful());
        EXPECT_NE(std::string::npos, Reason(reEvaluation).find("holds no measurement: there is no " +
                                                               folder.Path("data/TVK_000000000000/header.xml")))
            << Reason(reEvaluation);
        ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs));
    }
    EXPECT_FALSE(gui.WasTold("Fatal error")) << gui.NotificationText();
    EXPECT_EQ("text", CoreDataFolder::ReadText(folder.Path("data/not-a-measurement.txt")));
    EXPECT_EQ("kept", CoreDataFolder::ReadText(folder.Path("data/TVK_000000000000/operator.txt")));

    const pb::SuccessResponse start =
        gui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), kStateBoundMs);
    ASSERT_TRUE(start.wasactionsuccessful()) << Reason(start);
    ASSERT_TRUE(gui.WaitForState("Measuring", kStateBoundMs));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    gui.StopMeasurement();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    ASSERT_EQ(2u, folder.Measurements().size()) << "the measurement gets a folder of its own";
}

TEST(CoreBadRequestTest, OpeningAStoredMeasurementTwiceAfterHwUpIsAnsweredBothTimes)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(std::chrono::seconds(1), StepsOfAMoment(std::chrono::seconds(1)));
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = Poco::Path(folder.Measurements()[0]).getFileName();

    // The core answers once the measurement is open; a missing answer fails the GUI's read after its time-out.
    for (const char* attempt : {"first open", "second open closes the first"}) {
        const pb::SuccessResponse answer = Open(gui, measurement);
        EXPECT_TRUE(answer.wasactionsuccessful()) << attempt << ": " << Reason(answer);
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// Linux names files in bytes: a measurement folder whose name is no UTF-8 opens like any other, promptly.
TEST(CoreBadRequestTest, AnEvaluationCoreOpensAMeasurementFolderNamedInBytesThatAreNoUtf8)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        gui.StopMeasurement();
        ASSERT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string name = "\xff\xfe\xfd";
    Poco::File(folder.Measurements()[0]).renameTo(folder.Path("data/" + name));
    // Notes written by another tool, or before notes were checked.
    CoreDataFolder::WriteText(folder.Path("data/" + name + "/Notes.txt"), "old \xfe notes");

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    // Named by its full path, the measurement's name is the folder's.
    const pb::SuccessResponse answer = Open(gui, folder.Path("data/" + name));
    EXPECT_TRUE(answer.wasactionsuccessful()) << Reason(answer) << "\n" << gui.NotificationText();
    // The GUI reads every string as UTF-8: the name's bytes reach it as replacement characters.
    const std::string opened = gui.OfflineState().openedmeasurement();
    EXPECT_EQ(std::string::npos, opened.find(name)) << opened;
    EXPECT_NE(std::string::npos, opened.find("/data/" + kThreeReplacementCharacters)) << opened;
    const pb::ResponseMeasurementInfo info = MeasurementInfo(gui);
    EXPECT_EQ(kThreeReplacementCharacters, info.filename());
    EXPECT_EQ("old \xef\xbf\xbd notes", DescriptionEntry(info, "MeasurementNotes"));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// The operator's texts and start values go into the measurement's header.xml, which XML cannot make carry
// most control characters, which declares UTF-8, and whose loader reads the kilometrage direction and the
// orientation as -1 or 1 and SingleLine as 0 or 1: a start naming any other is refused with the reason before
// anything of it is created, and a start with tabs, line breaks, any UTF-8 and the opposite directions
// leaves a measurement that opens and replays.
TEST(CoreBadRequestTest, AStartWithATextOrValueHeaderXmlCannotCarryIsRefusedAndEveryMeasurementReopens)
{
    const auto custom = [](const std::string& key, const std::string& value) {
        return [key, value](pb::UserInfo& user) {
            pb::KeyValue* entry = user.add_customdata();
            entry->set_key(key);
            entry->set_value(value);
        };
    };
    const struct {
        const char* legend;
        std::function<void(pb::UserInfo&)> edit;
        std::string reason;
    } refused[] = {
        {"control character in the name", [](pb::UserInfo& user) { user.set_name("Oper\x01tor"); },
         "UserInfo::Name - the text holds a control character!"},
        {"bell in the note", [](pb::UserInfo& user) { user.set_note("bell\x07"); },
         "UserInfo::Note - the text holds a control character!"},
        {"NUL in the line code", custom("Line code", std::string("L\0001", 3)),
         "UserInfo::Line code - the text holds a control character!"},
        {"name in bytes that are no UTF-8", [](pb::UserInfo& user) { user.set_name("\xff\xfe"); },
         "UserInfo::Name - the text is not valid UTF-8!"},
        {"encoded surrogate in the note", [](pb::UserInfo& user) { user.set_note("a\xed\xa0\x80z"); },
         "UserInfo::Note - the text is not valid UTF-8!"},
        {"U+FFFE in the line name", custom("Line name", "A\xef\xbf\xbe"),
         "UserInfo::Line name - the text is not valid UTF-8!"},
        {"line track cut inside a character", custom("Line track", "Gleis \xc3"),
         "UserInfo::Line track - the text is not valid UTF-8!"},
        {"overlong form in a custom-data key", custom("Line\xc0\xa0name", "A"),
         "UserInfo::CustomData - the text is not valid UTF-8!"},
        {"kilometrage direction 0", [](pb::UserInfo& user) { user.set_kilometrage(0); },
         "UserInfo::Kilometrage - the value 0 is neither -1 nor 1!"},
        {"kilometrage direction 2", [](pb::UserInfo& user) { user.set_kilometrage(2); },
         "UserInfo::Kilometrage - the value 2 is neither -1 nor 1!"},
        {"orientation 0", [](pb::UserInfo& user) { user.set_orientation(0); },
         "UserInfo::Orientation - the value 0 is neither -1 nor 1!"},
        {"orientation of the lowest integer", [](pb::UserInfo& user) { user.set_orientation(INT32_MIN); },
         "UserInfo::Orientation - the value -2147483648 is neither -1 nor 1!"},
        {"single line 2", custom("SingleLine", "2"), "UserInfo::SingleLine - the value '2' is neither 0 nor 1!"},
    };
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        for (const auto& request : refused) {
            pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
            request.edit(*start.mutable_userinfo());
            const pb::SuccessResponse answer = gui.Command(pb::mc_CommandStartMeasurement, start);
            EXPECT_FALSE(answer.wasactionsuccessful()) << request.legend;
            EXPECT_EQ(request.reason, Reason(answer)) << request.legend;
            ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs)) << request.legend;
        }
        EXPECT_TRUE(folder.Measurements().empty()) << "a refused start creates no measurement folder";

        pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
        pb::UserInfo& user = *start.mutable_userinfo();
        user.set_name("Operator\tA \xc3\xa4\xe2\x82\xac\xf0\x9f\x9a\x86");
        user.set_note("first line\r\nsecond line <&]]>");
        user.set_kilometrage(-1);
        user.set_orientation(-1);
        custom("SingleLine", "1")(user);
        custom("Line name", "Strecke \xef\xbf\xbd")(user);
        gui.StartMeasurement(start);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        gui.StopMeasurement();
        ASSERT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size()) << "only the accepted start made a measurement";
    ReopenedMeasurements::ExpectEachOpensAndReplays(folder);
}

// A track event goes into the run's events.xml and its GUI event channel, and comes back through the event
// reader when the measurement is opened or replayed: a text that gives no event, or an event those files
// cannot carry, is refused with its reason, nothing of it is stored, and the measurement opens and replays.
TEST(CoreBadRequestTest, TrackEventsThatGiveNoStorableEventAreRefusedAndTheMeasurementReopens)
{
    const auto event = [](const std::string& symbol, const std::string& description) {
        return "<Event><Symbol>" + symbol + "</Symbol><Origin>2</Origin><Description>" + description +
               "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
    };
    const struct {
        const char* legend;
        std::string xml;
        std::string reason;
    } refused[] = {
        {"an empty element", "<a/>", "the text holds no Event element"},
        {"an element of text", "<x>1</x>", "the text holds no Event element"},
        {"an Event in a comment only", "<Events><!-- <Event/> --></Events>", "the text holds no Event element"},
        {"an event without a symbol", "<Event><Origin>2</Origin><Level>0</Level></Event>", "<Symbol>"},
        {"a symbol of blanks alone", event(" \t ", ""), "<Symbol>"},
        {"a symbol that is a control character by reference", event("&#1;", ""), "invalid character number"},
        {"a symbol in bytes that are no UTF-8", event("\xff\xfe", ""), "Invalid token"},
        {"an encoded surrogate in the description", event("Note", "\xed\xa0\x80"), "Invalid token"},
        {"U+FFFE in the description", event("Note", "\xef\xbf\xbe"), "Invalid token"},
        // Not well-formed, though a lenient reader takes a text from them: "a" of the first two.
        {"a NUL by reference in the description", event("Note", "a&#0;b"), "invalid character number"},
        {"a NUL in the description", event("Note", std::string("a\0b", 3)), "Invalid token"},
        {"an undefined entity in the description", event("Note", "a&nbsp;b"), "Undefined entity"},
        // Stored, the element would drop out of the text: "ac" where the GUI wrote "a<b>in</b>c".
        {"markup in the description", event("Note", "a<b>in</b>c"), "the element <b>"},
    };
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        for (const auto& request : refused) {
            pb::CommandInsertTrackEvents events;
            events.add_trackeventsxml(request.xml);
            const pb::SuccessResponse answer = gui.Command(pb::mc_CommandInsertTrackEvents, events);
            EXPECT_FALSE(answer.wasactionsuccessful()) << request.legend;
            // The event and why, as the GUI shows it: no framed report of the log.
            EXPECT_EQ(0u, Reason(answer).find("Cannot insert Event[0]: ")) << request.legend << Reason(answer);
            EXPECT_EQ(std::string::npos, Reason(answer).find("Exception message")) << request.legend;
            EXPECT_NE(std::string::npos, Reason(answer).find(request.reason)) << request.legend << Reason(answer);
            EXPECT_EQ(std::string::npos, Reason(answer).find_first_of("\xff\xfe\xed")) << request.legend
                                                                                     << ": the reply quotes the bytes";
        }
        pb::CommandInsertTrackEvents accepted;
        accepted.add_trackeventsxml(event("Note", "Weiche \xc3\xa4 &lt;12&gt;"));
        // What changes nothing of the event is taken, as a GUI may well send it: blanks before the declaration,
        // a byte order mark after it, a NUL byte after the document.
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        accepted.add_trackeventsxml("\r\n  " + declaration + event("Note", "after blanks"));
        accepted.add_trackeventsxml(declaration + "\xEF\xBB\xBF" + event("Note", "after a mark"));
        accepted.add_trackeventsxml(event("Note", "before a NUL") + std::string(1, '\0'));
        const pb::SuccessResponse answer = gui.Command(pb::mc_CommandInsertTrackEvents, accepted);
        EXPECT_TRUE(answer.wasactionsuccessful()) << Reason(answer);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        gui.StopMeasurement();
        ASSERT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string events = CoreDataFolder::ReadText(folder.Measurements()[0] + "/events.xml");
    EXPECT_EQ(4u, Occurrences(events, ">Note</Symbol>")) << "only the accepted events are stored:\n" << events;
    for (const char* description : {"after blanks", "after a mark", "before a NUL"})
        EXPECT_EQ(1u, Occurrences(events, std::string(">") + description + "<")) << description;
    EXPECT_EQ(0u, Occurrences(events, "\"></Symbol>")) << "no event without a symbol is stored:\n" << events;
    EXPECT_NE(std::string::npos, events.find("Weiche \xc3\xa4 &lt;12&gt;")) << events;
    ReopenedMeasurements::ExpectEachOpensAndReplays(folder);
}

// A path the GUI names for a re-evaluation becomes the measurement's name in the header.xml it rewrites,
// which declares UTF-8: a path in bytes that are no UTF-8 is refused before anything is touched. No refusal
// quotes such bytes back to the GUI.
TEST(CoreBadRequestTest, APathInBytesThatAreNoUtf8IsNeitherReEvaluatedNorQuotedBack)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(std::chrono::seconds(1), StepsOfAMoment(std::chrono::seconds(1)));
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string name = "TVK_\xff\xfe";
    Poco::File(folder.Measurements()[0]).renameTo(folder.Path("data/" + name));
    const std::string header = CoreDataFolder::ReadText(folder.Path("data/" + name + "/header.xml"));

    pb::CommandReEvaluate reEvaluate;
    reEvaluate.set_reevaluatefilename(folder.Path("data/" + name));
    *reEvaluate.mutable_userinfo() = GuiOperator::ContinuousStart().userinfo();
    const pb::SuccessResponse reEvaluation = gui.Command(pb::mc_CommandReEvaluate, reEvaluate);
    EXPECT_FALSE(reEvaluation.wasactionsuccessful());
    EXPECT_EQ("UIThread::ProcessCommandReEvaluate - the measurement path is not valid UTF-8!", Reason(reEvaluation));
    ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs));
    EXPECT_EQ(header, CoreDataFolder::ReadText(folder.Path("data/" + name + "/header.xml")));

    const pb::SuccessResponse outside = Open(gui, "/tmp/\xff\xfe/TVK");
    EXPECT_FALSE(outside.wasactionsuccessful());
    EXPECT_NE(std::string::npos, Reason(outside).find("Path='/tmp/\xef\xbf\xbd\xef\xbf\xbd/TVK'")) << Reason(outside);
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// The start position goes into header.xml in the configuration's unit and into the run's variables as text:
// each reads back as the same double, also the largest ones, whose 16-digit text would round past the largest
// double. A position that the configured unit would turn into an infinity is refused before anything is made.
TEST(CoreBadRequestTest, StartPositionsAtTheEdgesOfTheDoubleRangeAreStoredSoThatTheyReadBack)
{
    const double largest = std::numeric_limits<double>::max();
    const double positions[] = {largest, -largest, 0.1 + 0.2};
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        for (const double position : positions) {
            SCOPED_TRACE(position);
            pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
            start.mutable_userinfo()->set_startkm(position);
            gui.StartMeasurement(start);
            gui.StopMeasurement();
        }
        EXPECT_FALSE(gui.WasTold("cannot convert")) << gui.NotificationText();
        ASSERT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(3u, measurements.size());
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        const std::string header = CoreDataFolder::ReadText(measurements[i] + "/header.xml");
        const std::string stored = ElementText(header, "<StartKm Units=\"km\">", "</StartKm>");
        EXPECT_EQ(positions[i] / 1000.0, std::strtod(stored.c_str(), nullptr)) << stored;
    }
    ReopenedMeasurements::ExpectEachOpensAndReplays(folder);

    CoreDataFolder inMillimetres;
    inMillimetres.ReplaceInConfig("<StartKm Units=\"km\">0</StartKm>", "<StartKm Units=\"mm\">0</StartKm>");
    CoreProcess core(inMillimetres, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
    start.mutable_userinfo()->set_startkm(largest);
    const pb::SuccessResponse answer = gui.Command(pb::mc_CommandStartMeasurement, start);
    EXPECT_FALSE(answer.wasactionsuccessful());
    EXPECT_EQ("UserInfo::StartKm - the value 1.7976931348623157e+308 cannot be stored in 'mm'!", Reason(answer));
    ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs));
    EXPECT_TRUE(inMillimetres.Measurements().empty()) << "a refused start creates no measurement folder";
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// The measurement notes go into Notes.txt and back to the GUI in its string fields: notes with a control
// character or bytes that are no UTF-8 are refused with the reason, and Notes.txt keeps its bytes; tabs and
// line breaks are notes like any other.
TEST(CoreBadRequestTest, NotesThatAreNoCleanUtf8TextAreRefusedAndNotesTxtKeepsItsBytes)
{
    const std::string controlCharacter = "Cannot save MeasurementNotes - the text holds a control character!";
    const std::string notUtf8 = "Cannot save MeasurementNotes - the text is not valid UTF-8!";
    const struct {
        const char* legend;
        std::string notes;
        std::string reason;
    } refused[] = {
        {"NUL inside", std::string("before\0after", 12), controlCharacter},
        {"bell", "ring \x07", controlCharacter},
        {"escape", "\x1b[31mred", controlCharacter},
        {"DEL", "x\x7f", controlCharacter},
        {"bytes that are no UTF-8", "Gleis \xff\xfe", notUtf8},
        {"encoded surrogate", "a\xed\xa0\x80z", notUtf8},
        {"cut inside a character", "Weiche \xc3", notUtf8},
    };
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.StartMeasurement();
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string notesFile = folder.Measurements()[0] + "/Notes.txt";
    const std::string kept = "first line\twith a tab\r\nsecond line \xc3\xa4 \xe2\x82\xac";
    const pb::SuccessResponse accepted = SetNotes(gui, kept);
    ASSERT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
    for (const auto& request : refused) {
        const pb::SuccessResponse answer = SetNotes(gui, request.notes);
        EXPECT_FALSE(answer.wasactionsuccessful()) << request.legend;
        EXPECT_EQ(request.reason, Reason(answer)) << request.legend;
        EXPECT_EQ(kept, CoreDataFolder::ReadText(notesFile)) << request.legend;
    }
    EXPECT_EQ(kept, DescriptionEntry(MeasurementInfo(gui), "MeasurementNotes"));
    gui.StopMeasurement();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// Notes are a file of their own measurement folder. A Notes.txt that is a symbolic link to any other file
// (outside the data folder, the core's own configuration, a file of the data folder beside the measurement) is
// neither read at the open, so its bytes never reach the GUI as notes, nor written at a save, which is refused
// naming why; the file keeps its bytes. A link to a file of the measurement folder itself stays a link, and
// that file's bytes are the notes, read and written.
TEST(CoreBadRequestTest, NotesAreReadAndWrittenOnlyAsAFileOfTheirOwnMeasurementFolder)
{
    CoreDataFolder folder;
    const std::string measurement = RecordMeasurement(folder);
    ASSERT_FALSE(measurement.empty());
    const std::string outsideFolder = Poco::TemporaryFile::tempName();
    Poco::File(outsideFolder).createDirectories();
    const std::string outside = outsideFolder + "/notes.txt";
    CoreDataFolder::WriteText(outside, "a file outside the data folder");
    CoreDataFolder::WriteText(folder.Path("data/shared-notes.txt"), "a file of the data folder");
    CoreDataFolder::WriteText(measurement + "/own-notes.txt", "a file of the measurement");
    const struct {
        const char* legend;
        std::string linkTarget;
        std::string file;  // the file the link leads to
        bool isNotes;
    } kLinks[] = {
        {"out of the data folder", outside, outside, false},
        {"to the core's configuration", "../../measurement/cfg_zav.xml", folder.ConfigPath(), false},
        {"to a file of the data folder", "../shared-notes.txt", folder.Path("data/shared-notes.txt"), false},
        {"to a file of its own folder", "own-notes.txt", measurement + "/own-notes.txt", true},
    };
    const std::string notes = measurement + "/Notes.txt";

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    for (const auto& link : kLinks) {
        SCOPED_TRACE(std::string("Notes.txt is a link ") + link.legend);
        Poco::File(notes).remove();
        ASSERT_EQ(0, ::symlink(link.linkTarget.c_str(), notes.c_str()));
        const std::string bytes = CoreDataFolder::ReadText(link.file);
        const pb::SuccessResponse opened = Open(gui, Poco::Path(measurement).getFileName());
        ASSERT_TRUE(opened.wasactionsuccessful()) << Reason(opened) << "\n" << gui.NotificationText();
        const std::string shown = DescriptionEntry(MeasurementInfo(gui), "MeasurementNotes");
        EXPECT_EQ(link.isNotes, shown == bytes) << shown.substr(0, 200);

        const pb::SuccessResponse answer = SetNotes(gui, "notes of the operator");
        EXPECT_EQ(link.isNotes, answer.wasactionsuccessful()) << Reason(answer);
        if (link.isNotes) {
            EXPECT_EQ("notes of the operator", CoreDataFolder::ReadText(link.file));
        } else {
            EXPECT_EQ(0u, Reason(answer).find("Cannot save MeasurementNotes! ")) << Reason(answer);
            EXPECT_NE(std::string::npos, Reason(answer).find("outside its measurement folder")) << Reason(answer);
            EXPECT_TRUE(bytes == CoreDataFolder::ReadText(link.file)) << link.file << " was written";
        }
        struct stat entry {};
        ASSERT_EQ(0, ::lstat(notes.c_str(), &entry));
        EXPECT_TRUE(S_ISLNK(entry.st_mode)) << "the link became a file";
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    Poco::File(outsideFolder).remove(true);
}

// A Notes.txt that is a hard link holds another file's bytes under a second name (here the core's configuration,
// with its password), and nothing tells where the other names lie: it is not read at the open, so those bytes
// never reach the GUI as notes, and the operator is told why. A save makes a new file and renames it over the
// name: the notes are written, and the other file keeps its bytes.
TEST(CoreBadRequestTest, ANotesFileThatIsAHardLinkIsNeitherReadNorWrittenThrough)
{
    CoreDataFolder folder;
    const std::string password = "password-of-the-trolley";
    folder.ReplaceInConfig("<Password></Password>", "<Password>" + password + "</Password>");
    const std::string measurement = RecordMeasurement(folder);
    ASSERT_FALSE(measurement.empty());
    const std::string notes = measurement + "/Notes.txt";
    const std::string configuration = folder.ConfigPath();
    const std::string bytes = CoreDataFolder::ReadText(configuration);
    ASSERT_NE(std::string::npos, bytes.find(password));
    Poco::File(notes).remove();
    ASSERT_EQ(0, ::link(configuration.c_str(), notes.c_str()));

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    const pb::SuccessResponse opened = Open(gui, Poco::Path(measurement).getFileName());
    ASSERT_TRUE(opened.wasactionsuccessful()) << Reason(opened) << "\n" << gui.NotificationText();
    const std::string shown = DescriptionEntry(MeasurementInfo(gui), "MeasurementNotes");
    EXPECT_EQ(std::string::npos, shown.find(password)) << "the configuration was shown as the notes";
    EXPECT_TRUE(gui.WaitUntilTold("The measurement's notes cannot be read.")) << gui.NotificationText();
    EXPECT_TRUE(gui.WasTold(notes + " is a hard link, one of 2 names of a file whose other names may lie outside "
                                    "its measurement folder"))
        << gui.NotificationText();

    const pb::SuccessResponse saved = SetNotes(gui, "notes of the operator");
    EXPECT_TRUE(saved.wasactionsuccessful()) << Reason(saved);
    EXPECT_EQ("notes of the operator", CoreDataFolder::ReadText(notes));
    EXPECT_TRUE(bytes == CoreDataFolder::ReadText(configuration)) << "the configuration was written through the link";
    struct stat written {};
    ASSERT_EQ(0, ::stat(notes.c_str(), &written));
    EXPECT_EQ(1u, written.st_nlink) << "the saved notes are still a name of the configuration";
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// The largest frame a GUI may send (a payload of 999,999 bytes), arriving in two parts, is read whole: it is
// answered (its text is no event, so it is refused), and the next request on the link is too. A header that
// announces one byte more ends that connection alone, unanswered; the first GUI is still served.
TEST(CoreBadRequestTest, TheLargestFrameIsReadWholeAndOneByteMoreEndsOnlyItsOwnConnection)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();

    pb::CommandInsertTrackEvents largest;
    largest.add_trackeventsxml(std::string(CMessageFrame::kMaxIncomingPayloadBytes - 4, '<'));
    const std::string frame = CMessageFrame::Encode(pb::mc_CommandInsertTrackEvents, largest);
    ASSERT_EQ(CMessageFrame::kHeaderBytes + CMessageFrame::kMaxIncomingPayloadBytes, frame.size());
    const std::size_t firstPart = 70000;
    gui.Client().SendRaw(frame.substr(0, firstPart));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gui.Client().SendRaw(frame.substr(firstPart));
    EXPECT_FALSE(gui.Client().Expect<pb::SuccessResponse>(pb::mc_SuccessResponse).wasactionsuccessful());
    EXPECT_EQ("HWStandby", gui.State());

    GuiOperator second(core);
    ASSERT_TRUE(second.IsConnected());
    second.Client().SendRaw(guitest::FakeGuiClient::Header(CMessageFrame::kMaxIncomingPayloadBytes + 1,
                                                           pb::mc_CommandInsertTrackEvents));
    EXPECT_TRUE(second.Client().ClosedByCore());
    EXPECT_EQ("HWStandby", gui.State());
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}
