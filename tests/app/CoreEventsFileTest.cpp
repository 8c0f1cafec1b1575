// A measurement whose events.xml cannot be read (cut in the middle, garbled, missing) still opens, but
// never without a word: the evaluation core warns the operator naming events.xml, and the batch processor,
// which writes events.xml anew from the replay, says so on standard error.
#include "support/RealCore.h"
#include "support/SummaryRun.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <functional>

using namespace realcore;

namespace {

const int kBatchTimeoutMs = 60000;
const int kToldWithinMs = 15000;

struct Damage {
    std::string legend;
    std::function<void(const std::string& path)> apply;
};

const std::vector<Damage>& Damages()
{
    static const std::vector<Damage> damages = {
        {"cut in the middle of an event",
         [](const std::string& path) {
             std::string text = CoreDataFolder::ReadText(path);
             const std::size_t event = text.find("<Event>");
             ASSERT_NE(std::string::npos, event);
             text.resize(event + (text.size() - event) / 2);
             CoreDataFolder::WriteText(path, text);
         }},
        {"garbled", [](const std::string& path) {
             std::string text = CoreDataFolder::ReadText(path);
             for (std::size_t at = 40; at < text.size(); at += 97)
                 text[at] = '<';
             CoreDataFolder::WriteText(path, text);
         }},
        {"missing", [](const std::string& path) { Poco::File(path).remove(); }},
    };
    return damages;
}

// A copy of the measurement with its events.xml damaged; the copy's name.
std::string DamagedCopy(const CoreDataFolder& folder, const std::string& original, const Damage& damage, int number)
{
    const std::string name = Poco::Path(original).getFileName() + "_events" + std::to_string(number);
    Poco::File(original).copyTo(folder.Path("data/" + name));
    damage.apply(folder.Path("data/" + name + "/events.xml"));
    return name;
}

// A copy of the measurement for each damage, in the order of the damages.
std::vector<std::string> DamagedCopies(CoreDataFolder& folder, const std::string& original)
{
    std::vector<std::string> copies;
    for (const Damage& damage : Damages())
        copies.push_back(DamagedCopy(folder, original, damage, static_cast<int>(copies.size()) + 1));
    return copies;
}

// The folder name of the measurement the evaluation core has open.
std::string OpenedName(GuiOperator& gui)
{
    return Poco::Path(gui.OfflineState().openedmeasurement()).getFileName();
}

}  // namespace

TEST(CoreEventsFileTest, AnEventsFileThatCannotBeReadIsReportedInEvaluationAndInBatchProcessing)
{
    CoreDataFolder folder;
    const std::string original = RecordMeasurement(folder);
    ASSERT_FALSE(original.empty());
    const std::vector<std::string> copies = DamagedCopies(folder, original);

    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        for (std::size_t i = 0; i < copies.size(); ++i) {
            SCOPED_TRACE(Damages()[i].legend);
            const std::size_t toldBefore = gui.Notifications().size();
            gui.OpenMeasurement(copies[i]);
            EXPECT_TRUE(gui.WaitUntilTold("events.xml", kToldWithinMs, toldBefore)) << gui.NotificationText();
            EXPECT_EQ(copies[i], OpenedName(gui));
        }
        // The undamaged measurement opens without a word about its events.
        const std::size_t toldBefore = gui.Notifications().size();
        gui.OpenMeasurement(Poco::Path(original).getFileName());
        EXPECT_EQ(Poco::Path(original).getFileName(), OpenedName(gui));
        EXPECT_FALSE(gui.WasTold("events.xml", toldBefore)) << gui.NotificationText();
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }

    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(Damages()[i].legend);
        CoreProcess batch(folder, "/proc", {}, {"/input:" + copies[i]}, CoreProcess::kNoFileSizeLimit, true);
        // events.xml is written anew from the replay: nothing of the measurement is lost, the run succeeds.
        EXPECT_EQ(0, batch.WaitForExit(kBatchTimeoutMs)) << batch.ErrorOutput() << batch.Output();
        EXPECT_NE(std::string::npos, batch.ErrorOutput().find("events.xml")) << batch.ErrorOutput();
    }
}

namespace {

// Words as a notification's line reads them: its details follow its text after a blank, where the summary puts them
// on a line of their own, indented; the lines of a detail are kept apart alike.
std::string OnOneLine(std::string text)
{
    for (std::size_t at = text.find("\n\t"); at != std::string::npos; at = text.find("\n\t", at + 1))
        text.replace(at, 2, " ");
    return text;
}

}  // namespace

// The summary of a measurement whose events.xml is damaged or missing says what the evaluation core tells the
// operator who opens it, word for word, and ends with 1 after its figures: the events it counts are not all the
// measurement's.
TEST(CoreEventsFileTest, TheSummaryTellsAnEventsFileThatCannotBeReadInTheEvaluationsWords)
{
    CoreDataFolder folder;
    const std::string original = RecordMeasurement(folder);
    ASSERT_FALSE(original.empty());
    const std::vector<std::string> copies = DamagedCopies(folder, original);

    std::vector<std::vector<std::string>> evaluationWords;
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const std::size_t toldBefore = gui.Notifications().size();
            gui.OpenMeasurement(copies[i]);
            EXPECT_TRUE(gui.WaitUntilTold("events.xml", kToldWithinMs, toldBefore)) << gui.NotificationText();
            evaluationWords.emplace_back(gui.Notifications().begin() + static_cast<std::ptrdiff_t>(toldBefore),
                                         gui.Notifications().end());
        }
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }

    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(Damages()[i].legend);
        const CommandOutput summary = RunSummary(folder, copies[i]);
        EXPECT_EQ(1, summary.exitCode) << summary.text;
        EXPECT_EQ(0u, summary.text.find("track ")) << "the figures of what was read come first:\n" << summary.text;
        const std::string told = OnOneLine(summary.text);
        for (const std::string& words : evaluationWords[i]) {
            if (words.find("events.xml") != std::string::npos) {
                EXPECT_NE(std::string::npos, told.find(OnOneLine(words))) << words << "\n" << summary.text;
            }
        }
    }
    const CommandOutput whole = RunSummary(folder, Poco::Path(original).getFileName());
    EXPECT_EQ(0, whole.exitCode) << whole.text;
    EXPECT_EQ(std::string::npos, whole.text.find("events.xml")) << whole.text;
}

namespace {

// The Event element of events.xml whose symbol is given, or "" when there is none.
std::string StoredEvent(const std::string& measurement, const std::string& symbol)
{
    const std::string text = CoreDataFolder::ReadText(measurement + "/events.xml");
    const std::size_t named = text.find(">" + symbol + "</Symbol>");
    if (named == std::string::npos)
        return "";
    const std::size_t begin = text.rfind("<Event>", named);
    return text.substr(begin, text.find("</Event>", named) + 8 - begin);
}

}  // namespace

// An event the core accepted right before the stop (no step follows it) is stored all the same, at the last
// step, and a replay of the folder places it there too: the run's events.xml and its replay agree.
TEST(CoreEventsFileTest, AnEventAcceptedRightBeforeTheStopIsStoredWhereAReplayPlacesIt)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        ASSERT_TRUE(gui.WaitForStepRecords(3));
        pb::CommandInsertTrackEvents events;
        events.add_trackeventsxml("<Event><Symbol>Bridge</Symbol><Origin>2</Origin><Description>right before the stop"
                                  "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>");
        gui.Accepted(pb::mc_CommandInsertTrackEvents, events, "CommandInsertTrackEvents");
        gui.StopMeasurement();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = folder.Measurements()[0];
    const std::string stored = StoredEvent(measurement, "Bridge");
    ASSERT_FALSE(stored.empty()) << "the accepted event is missing from events.xml";
    CoreProcess batch(folder, "/proc", {}, {"/input:" + Poco::Path(measurement).getFileName()});
    ASSERT_EQ(0, batch.WaitForExit(120000)) << batch.Output();
    EXPECT_EQ(stored, StoredEvent(measurement, "Bridge")) << "the replay places the event elsewhere";
}
