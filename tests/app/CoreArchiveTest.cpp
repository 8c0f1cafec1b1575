// What the stop of a run packs into the measurement's archives and removes: the files of the folder the run
// wrote, and no bytes of a file outside it. A file of the folder that another name outside shares (a hard link
// made while the run went on) is left out, and the operator is told which. A data folder that the operator made
// a link to another disk before the core started is the data folder: its measurements are archived and
// removed as ArchiveAll says, and the folder of a failed start is removed. A failed start stored nothing whole:
// it leaves no archive either. A start's name is one that neither a folder nor an archive holds: an archive of an
// earlier run is never replaced. An archive that a full disk fails is removed, and the operator is told its file
// and the system's reason, as the log tells them. A file that cannot be read whole makes no archive: the operator
// is told its file and cause, and the folder stays, also with ArchiveAll 2. A stop whose files failed makes no
// archive either, and says so.
#include "support/MeasurementFolders.h"
#include "support/PreloadedCore.h"
#include "support/RealCore.h"
#include "support/StartedRun.h"
#include "support/StoredDataFiles.h"

#include "messages/CalibrationApp.pb.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/ZipArchive.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace realcore;

namespace {

// A run of the measurement core until its first step, stopped and quit: the name of its folder. What the GUI was
// told of the stop is checked by toldOfStop.
void MeasureUntilAStepAndStop(const CoreDataFolder& folder, std::string& name,
                              const std::function<void(const GuiOperator&)>& toldOfStop = {})
{
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    name = StartRunUntilAStep(gui, folder);
    ASSERT_FALSE(name.empty()) << core.Output();
    gui.StopMeasurement();
    gui.Status();
    if (toldOfStop)
        toldOfStop(gui);
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// The archive is there and packs the measurement's header.xml.
void ExpectArchiveHoldsTheHeader(const std::string& archivePath, const std::string& name)
{
    std::ifstream stream(archivePath, std::ios::binary);
    ASSERT_TRUE(stream.good()) << "no archive " << archivePath;
    const Poco::Zip::ZipArchive archive(stream);
    EXPECT_NE(archive.headerEnd(), archive.findHeader(name + "/header.xml"));
}

}  // namespace

TEST(CoreArchiveTest, AFileThatSharesItsBytesWithANameOutsideIsLeftOutOfTheArchiveAndTheOperatorTold)
{
    CoreDataFolder folder;
    // Every plain file of the measurement goes into the archive TVK.
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>1</ArchiveAll>");
    const std::string outside = folder.Path("outside-secret.txt");
    const std::string secret = "bytes of a file outside the measurement";
    CoreDataFolder::WriteText(outside, secret);
    std::string measurement;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        const std::string name = StartRunUntilAStep(gui, folder);
        ASSERT_FALSE(name.empty()) << core.Output();
        measurement = folder.Path("data/" + name);
        // Another process makes the measurement's notes a second name of the file outside.
        const std::string notes = measurement + "/Notes.txt";
        ASSERT_EQ(0, ::unlink(notes.c_str()));
        ASSERT_EQ(0, ::link(outside.c_str(), notes.c_str()));
        gui.StopMeasurement();
        EXPECT_TRUE(gui.WaitUntilTold("Files of the measurement were not archived")) << gui.NotificationText();
        EXPECT_TRUE(gui.WasTold("'Notes.txt' is not packed into 'TVK'")) << gui.NotificationText();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    EXPECT_EQ(secret, CoreDataFolder::ReadText(outside));
    const std::string archivePath = ArchivePathOf(measurement, "TVK");
    std::ifstream stream(archivePath, std::ios::binary);
    ASSERT_TRUE(stream.good()) << "no archive " << archivePath;
    const Poco::Zip::ZipArchive archive(stream);
    const std::string name = Poco::Path(measurement).getFileName();
    EXPECT_EQ(archive.headerEnd(), archive.findHeader(name + "/Notes.txt")) << "the file outside was packed";
    int packed = 0;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it) {
        if (it.name() == "Notes.txt")
            continue;
        ++packed;
        EXPECT_NE(archive.headerEnd(), archive.findHeader(name + "/" + it.name())) << it.name() << " is not packed";
    }
    EXPECT_EQ(packed, std::distance(archive.headerBegin(), archive.headerEnd()));
}

// Two runs within one second, or a clock set back (the end of summer time, a time sync), repeat a start's stamp. With
// ArchiveAll 2 the earlier run's folder is gone and its archive is its only copy: the new run is named so that its
// archive goes elsewhere.
TEST(CoreArchiveTest, AnArchiveOfAnEarlierRunUnderTheSameStartStampIsNeverReplaced)
{
    // Seconds ahead whose stamps hold an archive already: the run starts within them.
    const int kStampsAhead = 40;
    CoreDataFolder folder;
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
    std::map<std::string, std::string> earlierArchives;
    const Poco::LocalDateTime now;
    for (int second = -1; second <= kStampsAhead; ++second) {
        const std::string stamp =
            Poco::DateTimeFormatter::format(now + Poco::Timespan(second, 0), "%y%m%d%H%M%S");
        const std::string path = folder.Path("data/" + stamp + ".TVK");
        earlierArchives[path] = "the only copy of the run started at " + stamp;
        CoreDataFolder::WriteText(path, earlierArchives[path]);
    }
    std::string name;
    ASSERT_NO_FATAL_FAILURE(MeasureUntilAStepAndStop(folder, name));
    for (const auto& [path, text] : earlierArchives)
        EXPECT_TRUE(CoreDataFolder::ReadText(path) == text) << path << " was replaced by the run " << name;
    EXPECT_FALSE(Poco::File(folder.Path("data/" + name)).exists()) << "the measurement was not removed";
    const std::string archivePath = ArchivePathOf(folder.Path("data/" + name), "TVK");
    EXPECT_EQ(0u, earlierArchives.count(archivePath)) << "the run took an earlier run's name " << name;
    ExpectArchiveHoldsTheHeader(archivePath, name);
}

// data/ a link to a folder on another disk, set up before the core starts.
void LinkDataFolderElsewhere(const CoreDataFolder& folder, const std::string& disk)
{
    const std::string data = folder.Path("data");
    Poco::File(disk).createDirectories();
    ASSERT_EQ(0, ::rename(data.c_str(), (disk + "/data").c_str()));
    ASSERT_EQ(0, ::symlink((disk + "/data").c_str(), data.c_str()));
}

TEST(CoreArchiveTest, AMeasurementInADataFolderLinkedToAnotherDiskIsArchivedAndRemoved)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
    const std::string disk = folder.Path("other-disk");
    LinkDataFolderElsewhere(folder, disk);
    std::string name;
    ASSERT_NO_FATAL_FAILURE(MeasureUntilAStepAndStop(folder, name, [](const GuiOperator& gui) {
        EXPECT_FALSE(gui.WasTold("neither archived nor removed")) << gui.NotificationText();
    }));
    EXPECT_FALSE(Poco::File(disk + "/data/" + name).exists()) << "the measurement was not removed";
    const std::string archivePath = ArchivePathOf(disk + "/data/" + name, "TVK");
    ExpectArchiveHoldsTheHeader(archivePath, name);
}

TEST(CoreArchiveTest, TheFolderOfAFailedStartInADataFolderLinkedToAnotherDiskIsRemoved)
{
    // Room for the log's first lines, none for header.xml: the start fails once its folder is made.
    const long long kFullDiskAtStartBytes = 4000;
    const int kToldWithinMs = 15000;
    CoreDataFolder folder;
    const std::string disk = folder.Path("other-disk");
    LinkDataFolderElsewhere(folder, disk);
    {
        CoreProcess core(folder, "/meas", {}, {}, kFullDiskAtStartBytes);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        EXPECT_TRUE(StartThatFails(gui, kToldWithinMs)) << gui.NotificationText();
        EXPECT_FALSE(gui.WasTold("was not removed")) << gui.NotificationText();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    std::vector<std::string> left;
    Poco::File(disk + "/data").list(left);
    for (const std::string& entry : left)
        EXPECT_NE(0u, entry.rfind("TVK_", 0)) << entry << ": the failed start's folder stays";
}

TEST(CoreArchiveTest, AFailedStartLeavesNoArchive)
{
    // Room for the whole log, not for a header.xml that holds a note of twice that size: the start fails with its
    // header cut, and the log tells why nothing was archived.
    const long long kFullDiskAtStartBytes = 100000;
    pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
    start.mutable_userinfo()->set_note(std::string(2 * kFullDiskAtStartBytes, 'n'));
    const int kToldWithinMs = 15000;
    // Every file goes into the archive TVK; with 2 the folder is removed as well.
    for (const char* archiveAll : {"1", "2"}) {
        SCOPED_TRACE(std::string("ArchiveAll ") + archiveAll);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", std::string("<ArchiveAll>") + archiveAll + "</ArchiveAll>");
        std::vector<std::string> before;
        Poco::File(folder.Path("data")).list(before);
        {
            CoreProcess core(folder, "/meas", {}, {}, kFullDiskAtStartBytes);
            GuiOperator gui(core);
            ASSERT_TRUE(gui.IsConnected()) << core.Output();
            EXPECT_TRUE(StartThatFails(gui, kToldWithinMs, start)) << gui.NotificationText();
            EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
        }
        std::vector<std::string> after;
        Poco::File(folder.Path("data")).list(after);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after) << "the failed start left its folder or an archive of its cut files";
        // Left out on purpose, not for want of a folder or a file.
        EXPECT_NE(std::string::npos, folder.MainLogText().find("Archive: the run's start failed, nothing to archive."))
            << folder.MainLogText();
    }
}

// A run that makes no folder (a calibration run) has nothing to archive: the operator is not told of a folder
// that moved.
TEST(CoreArchiveTest, ARunThatMadeNoFolderArchivesNothingAndTellsOfNoFolderThatMoved)
{
    const int kToldWithinMs = 3000;
    CoreDataFolder folder;
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
    CoreProcess core(folder, "/calib");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    pb::CommandStartCalibration start;
    start.set_segment("TVK");
    start.set_calibration("");
    EXPECT_TRUE(gui.CommandUntilAccepted(pb::mc_CommandStartCalibration, start).wasactionsuccessful());
    EXPECT_TRUE(gui.CommandUntilAccepted(pb::mc_CommandStopCalibration, pb::CommandStopCalibration())
                    .wasactionsuccessful());
    EXPECT_FALSE(gui.WaitUntilTold("no longer where it was", kToldWithinMs)) << gui.NotificationText();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    EXPECT_NE(std::string::npos, folder.MainLogText("CALIB").find("Archive: the run made no folder"));
}

// The limit a core starts with when a test fills its disk later: far above anything a short run writes.
const long long kRoomyDiskBytes = 1LL << 30;

// A measurement of every file's archive (ArchiveAll 1) on a disk that the test fills later (a file-size limit on
// the core): the stop is the body's, given the core, its GUI and the measurement's folder once the run made a
// step. The disk has room again before the core quits. The measurement's folder.
std::string MeasureOnADiskThatFills(CoreDataFolder& folder,
                                    const std::function<void(CoreProcess&, GuiOperator&, const std::string&)>& stop)
{
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>1</ArchiveAll>");
    CoreProcess core(folder, "/meas", {}, {}, kRoomyDiskBytes);
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected()) << core.Output();
    const std::string name = StartRunUntilAStep(gui, folder);
    EXPECT_FALSE(name.empty()) << core.Output();
    if (name.empty())
        return "";
    const std::string measurement = folder.Path("data/" + name);
    stop(core, gui, measurement);
    EXPECT_TRUE(core.ChangeFileSizeLimit(kRoomyDiskBytes));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    return measurement;
}

// A disk that fills while the stop packs an archive: the operator is told which archive's file could not be written
// and why, as the log tells it, and not only that the zip writer's stream went bad; the half-written archive is
// removed.
TEST(CoreArchiveTest, AnArchiveThatAFullDiskFailsIsToldByItsNameAndCause)
{
    // The room a file may take (a file-size limit on the core stands for the full disk): far more than a short
    // run's data files and its log take, less than the archive of a folder that holds a file of twice as many
    // bytes that do not compress.
    const long long kDiskRoomBytes = 8LL << 20;
    const int kToldWithinMs = 60000;
    CoreDataFolder folder;
    const std::string measurement =
        MeasureOnADiskThatFills(folder, [&](CoreProcess& core, GuiOperator& gui, const std::string& measured) {
            // The operator keeps a file of their own in the folder: a scan, whose bytes do not compress.
            std::mt19937 random(7);
            std::string scan(static_cast<std::size_t>(2 * kDiskRoomBytes), '\0');
            for (char& byte : scan)
                byte = static_cast<char>(random());
            CoreDataFolder::WriteText(measured + "/scan.bin", scan);
            ASSERT_TRUE(core.ChangeFileSizeLimit(kDiskRoomBytes));
            gui.StopMeasurement();
            ASSERT_TRUE(gui.WaitUntilTold("Error during stop of measurement!", kToldWithinMs))
                << gui.NotificationText();
            // The archive's file and the system's reason (the size limit stands for the full disk here).
            EXPECT_TRUE(gui.WasTold("Error during stop of measurement! Cannot write file: write " +
                                    ArchivePathOf(measured, "TVK") + ": File too large"))
                << gui.NotificationText();
        });
    ASSERT_FALSE(measurement.empty());
    const std::string log = folder.MainLogText();
    EXPECT_NE(std::string::npos, log.find("CArchiveManager::CreateArchive - (TVK) - error during packaging")) << log;
    EXPECT_NE(std::string::npos, log.find("write " + ArchivePathOf(measurement, "TVK") + ": File too large")) << log;
    EXPECT_FALSE(Poco::File(ArchivePathOf(measurement, "TVK")).exists()) << "a half-written archive stays";
}

// The names and sizes of the plain files of a folder; none where the folder is gone.
std::map<std::string, Poco::File::FileSize> FileSizesIn(const std::string& folderPath)
{
    std::map<std::string, Poco::File::FileSize> sizes;
    if (!Poco::File(folderPath).exists())
        return sizes;
    for (Poco::DirectoryIterator it(folderPath), end; it != end; ++it)
        if (it->isFile())
            sizes[it.name()] = it->getSize();
    return sizes;
}

// One read of a stored file fails at the stop (a bad sector, a network share that drops out for a moment): the
// archive would miss that file's bytes, so none is made. The operator is told the file and the system's reason and
// that the measurement was not archived; the folder stays whole, also where ArchiveAll 2 would remove it.
TEST(CoreArchiveTest, AFileThatCannotBeReadAtTheStopMakesNoArchiveAndTheFolderIsKept)
{
    const int kToldWithinMs = 60000;
    const std::string kUnreadable = "Signal_ln.dat";
    for (const char* archiveAll : {"1", "2"}) {
        SCOPED_TRACE(std::string("ArchiveAll ") + archiveAll);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", std::string("<ArchiveAll>") + archiveAll + "</ArchiveAll>");
        const std::string failNow = folder.Path("fail-reads-now");
        std::string measurement;
        std::map<std::string, Poco::File::FileSize> stored;
        {
            CoreProcess core(folder, "/meas",
                             PreloadedInto(TVK_FAILING_READ, {{"TVK_TEST_FAIL_READ_OF", kUnreadable},
                                                              {"TVK_TEST_FAIL_READ_WHILE", failNow}}));
            GuiOperator gui(core);
            ASSERT_TRUE(gui.IsConnected()) << core.Output();
            const std::string name = StartRunUntilAStep(gui, folder);
            ASSERT_FALSE(name.empty()) << core.Output();
            measurement = folder.Path("data/" + name);
            CoreDataFolder::WriteText(failNow, "");
            gui.StopMeasurement();
            EXPECT_TRUE(gui.WaitUntilTold("Error during stop of measurement!", kToldWithinMs)) << gui.NotificationText();
            EXPECT_TRUE(gui.WasTold("read " + measurement + "/" + kUnreadable + ": Input/output error"))
                << gui.NotificationText();
            EXPECT_TRUE(gui.WasTold("The measurement was not archived; its folder is kept.")) << gui.NotificationText();
            ASSERT_TRUE(gui.WaitForState("HWUp", kToldWithinMs)) << gui.NotificationText();
            stored = FileSizesIn(measurement);
            EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
        }
        EXPECT_FALSE(Poco::File(ArchivePathOf(measurement, "TVK")).exists()) << "an archive that misses bytes stays";
        ASSERT_TRUE(Poco::File(measurement).exists()) << "the only whole copy of the run was removed";
        EXPECT_GT(stored[kUnreadable], kDataFileHeadBytes);
        EXPECT_EQ(stored, FileSizesIn(measurement));
    }
}

// The disk is full at the stop: the run's files are not whole, and no archive is made of them. The operator is
// told so, beside each file's failure, and the folder stays.
TEST(CoreArchiveTest, AStopWhoseFilesFailedTellsThatNoArchiveWasMade)
{
    const int kToldWithinMs = 60000;
    CoreDataFolder folder;
    const std::string measurement =
        MeasureOnADiskThatFills(folder, [&](CoreProcess& core, GuiOperator& gui, const std::string& measured) {
            ASSERT_TRUE(gui.WaitForStepRecords(4));
            // No room beyond the head of a data file: the stop's last writes fail.
            ASSERT_TRUE(core.ChangeFileSizeLimit(static_cast<long long>(kDataFileHeadBytes)));
            gui.StopMeasurement();
            ASSERT_TRUE(gui.WaitUntilTold("Error during stop of measurement!", kToldWithinMs))
                << gui.NotificationText();
            // Why: the first failure, which names the files cut short.
            EXPECT_TRUE(gui.WaitUntilTold("The measurement was not archived; its folder is kept. Saver - Stop - "
                                          "every file of " + measured + " ends after",
                                          kToldWithinMs))
                << gui.NotificationText();
            ASSERT_TRUE(gui.WaitForState("HWUp", kToldWithinMs)) << gui.NotificationText();
        });
    ASSERT_FALSE(measurement.empty());
    EXPECT_FALSE(Poco::File(ArchivePathOf(measurement, "TVK")).exists());
    EXPECT_TRUE(Poco::File(measurement + "/header.xml").exists());
}
