// The real measurement core refuses a re-evaluation and an open of an older measurement while it measures,
// and the refusal changes nothing: the running measurement keeps its own folder (its notes, its name, the
// last measurement's path, its archive after the stop, whatever ArchiveAll says), and the older measurement
// keeps every byte. An open outside the data folder leaves the opened measurement open. An automatic calibration
// that the configuration cannot serve is refused up front with what cfg_zav.xml lacks and how to add it.
#include "support/AutomaticCalibration.h"
#include "support/CoreView.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// An older measurement, made by a core of its own with the shipped settings; its folder name.
std::string MeasureOnce(const CoreDataFolder& folder)
{
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(std::chrono::milliseconds(500));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    const std::vector<std::string> measurements = folder.Measurements();
    return measurements.size() == 1 ? Poco::Path(measurements[0]).getFileName() : "";
}

// Whether a path below the data folder's root belongs to the measurement: its folder, or an archive of
// it beside the folder (named after the part of the folder name behind the first underscore).
bool BelongsTo(const std::string& path, const std::string& measurement)
{
    const std::string stamp = measurement.substr(measurement.find('_') + 1);
    return path.rfind("data/" + measurement + "/", 0) == 0 || path.rfind("data/" + stamp + ".", 0) == 0;
}

void ExpectRefusalsLeaveBothMeasurementsTheirOwnFolders(int archiveAll)
{
    CoreDataFolder folder;
    const std::string older = MeasureOnce(folder);
    ASSERT_FALSE(older.empty());
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>" + std::to_string(archiveAll) + "</ArchiveAll>");

    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.StartMeasurement();
    const CoreView before = CoreView::Take(gui, folder, false);
    const std::string running = before.measurementName;
    ASSERT_FALSE(running.empty());
    ASSERT_NE(older, running);

    const struct {
        const char* request;
        pb::SuccessResponse (*send)(GuiOperator&, const std::string&);
    } kRefused[] = {{"re-evaluation", ReEvaluate}, {"open", Open}};
    for (const auto& refused : kRefused) {
        const pb::SuccessResponse answer = refused.send(gui, older);
        EXPECT_FALSE(answer.wasactionsuccessful()) << refused.request;
        EXPECT_NE(std::string::npos, ReasonOf(answer).find("System cannot change state")) << ReasonOf(answer);
        before.ExpectSame(CoreView::Take(gui, folder, false), refused.request);
    }

    const std::string notes = "notes of the running measurement";
    const pb::SuccessResponse noted = SetNotes(gui, notes);
    EXPECT_TRUE(noted.wasactionsuccessful()) << ReasonOf(noted);
    EXPECT_EQ(notes, CoreDataFolder::ReadText(folder.Path("data/" + running + "/Notes.txt")));
    gui.StopMeasurement();

    // The stop stored, archived and (with ArchiveAll 2) removed the running measurement, and nothing else.
    const CoreView after = CoreView::Take(gui, folder, false);
    const Poco::Path lastPath = Poco::Path::forDirectory(after.lastMeasurementPath);
    EXPECT_EQ(running, lastPath.depth() > 0 ? lastPath[lastPath.depth() - 1] : "") << after.lastMeasurementPath;
    for (const auto& file : before.files) {
        const auto found = after.files.find(file.first);
        EXPECT_TRUE(found != after.files.end() && found->second == file.second) << file.first << " changed or went";
    }
    bool archived = false;
    for (const auto& file : after.files) {
        EXPECT_TRUE(before.files.count(file.first) == 1 || BelongsTo(file.first, running))
            << file.first << " came with the stop of " << running;
        archived = archived || (BelongsTo(file.first, running) && file.first.rfind("data/" + running + "/", 0) != 0);
    }
    EXPECT_EQ(archiveAll >= 1, archived) << "an archive of " << running;
    EXPECT_EQ(archiveAll < 2, Poco::File(folder.Path("data/" + running)).exists());
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

}  // namespace

TEST(CoreRefusedRequestTest, ReEvaluatingOrOpeningWhileMeasuringLeavesBothMeasurementsTheirOwnFolders)
{
    // ArchiveAll 0: no archive; 1: the measurement's files archived beside its folder; 2: archived, then
    // the folder removed.
    for (int archiveAll : {0, 1, 2}) {
        SCOPED_TRACE("ArchiveAll " + std::to_string(archiveAll));
        ExpectRefusalsLeaveBothMeasurementsTheirOwnFolders(archiveAll);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(CoreRefusedRequestTest, AnOpenOutsideTheDataFolderLeavesTheOpenedMeasurementOpen)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.MeasureFor(std::chrono::milliseconds(300));
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string stored = Poco::Path(folder.Measurements()[0]).getFileName();

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    gui.OpenMeasurement(stored);
    const CoreView before = CoreView::Take(gui, folder, false);
    ASSERT_FALSE(before.openedMeasurement.empty());

    const pb::SuccessResponse answer = Open(gui, "../../measurement");
    EXPECT_FALSE(answer.wasactionsuccessful());
    EXPECT_NE(std::string::npos, ReasonOf(answer).find("outside the data folder")) << ReasonOf(answer);
    before.ExpectSame(CoreView::Take(gui, folder, false), "open outside the data folder");
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// The shipped configuration calibrates none of the card's analogue channels, which an automatic calibration
// corrects: its start is refused before anything changes, no folder is made, and the refusal names the entries
// to add. Added as it says, the automatic calibration runs.
TEST(CoreRefusedRequestTest, AnAutomaticCalibrationTheConfigurationCannotServeIsRefusedWithWhatToAdd)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
    start.set_measurementmode(pb::autoCalibration);
    const pb::SuccessResponse refused = gui.Command(pb::mc_CommandStartMeasurement, start);
    EXPECT_FALSE(refused.wasactionsuccessful());
    const std::string reason = ReasonOf(refused);
    EXPECT_NE(std::string::npos, reason.find("cfg_zav.xml")) << reason;
    EXPECT_NE(std::string::npos, reason.find("'pPowerGaugeLeft'")) << reason;
    const std::string prefix = " add ";
    const std::size_t begin = reason.find(prefix + "<Channel>");
    const std::size_t end = reason.find(" to its channels");
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos) << reason;
    const std::string entries = reason.substr(begin + prefix.size(), end - begin - prefix.size());
    EXPECT_NE(std::string::npos, entries.find("<ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">11</ChanNum>"))
        << entries;
    EXPECT_EQ("HWUp", gui.State());
    EXPECT_TRUE(folder.Measurements().empty()) << "the refused start made a folder";

    // The configuration is read again on the way back to HW standby.
    folder.ReplaceInConfig("<IrcPosition>", entries + "<IrcPosition>");
    gui.Accepted(pb::mc_CommandHWStandby, pb::CommandHWStandby(), "CommandHWStandby");
    gui.HwUp();
    EXPECT_FALSE(RunAutomaticCalibration(gui, folder).empty()) << gui.NotificationText();
    EXPECT_TRUE(Respond(gui, "").wasactionsuccessful());
    ASSERT_TRUE(gui.WaitForState("HWUp"));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}
