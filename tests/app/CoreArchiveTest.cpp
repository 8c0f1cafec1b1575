// What the stop of a run packs into the measurement's archives and removes: the files of the folder the run
// wrote, and no bytes of a file outside it. A file of the folder that another name outside shares (a hard link
// made while the run went on) is left out, and the operator is told which. A data folder that the operator made
// a link to another disk before the core started is the data folder: its measurements are archived and
// removed as ArchiveAll says, and the folder of a failed start is removed. A failed start stored nothing whole:
// it leaves no archive either. A start's name is one that neither a folder nor an archive holds: an archive of an
// earlier run is never replaced. An archive that a full disk fails is removed, and the operator is told its file
// and the system's reason, as the log tells them. A file that cannot be read whole (a read that fails, or reads that
// end before its size) makes no archive: the operator is told its file and cause, and the folder stays, also with
// ArchiveAll 2. A stop whose files failed makes no
// archive either, and says so; where some archives were made and another failed, the operator learns which is
// missing. An archive is found under its name only once it is whole and on the disk, and ArchiveAll 2 removes the
// folder only after that: a kill while it is written leaves no archive under its name, and the next start removes
// what was left unfinished and tells.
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
#include <climits>
#include <csignal>
#include <cstdlib>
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

// A run of the core until its first step: the stop is the body's, given the GUI and the measurement's folder, and
// the core quits after it. The measurement's folder; empty where the run made no step.
std::string MeasureUntilAStepThen(CoreProcess& core, const CoreDataFolder& folder,
                                  const std::function<void(GuiOperator&, const std::string&)>& stop)
{
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected()) << core.Output();
    const std::string name = StartRunUntilAStep(gui, folder);
    EXPECT_FALSE(name.empty()) << core.Output();
    if (name.empty())
        return "";
    const std::string measurement = folder.Path("data/" + name);
    stop(gui, measurement);
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    return measurement;
}

// A measurement of every file's archive (ArchiveAll 1) on a disk that the test fills later (a file-size limit on
// the core): the stop is the body's, given the core, its GUI and the measurement's folder once the run made a
// step. The disk has room again before the core quits. The measurement's folder.
std::string MeasureOnADiskThatFills(CoreDataFolder& folder,
                                    const std::function<void(CoreProcess&, GuiOperator&, const std::string&)>& stop)
{
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>1</ArchiveAll>");
    CoreProcess core(folder, "/meas", {}, {}, kRoomyDiskBytes);
    return MeasureUntilAStepThen(core, folder, [&](GuiOperator& gui, const std::string& measurement) {
        stop(core, gui, measurement);
        EXPECT_TRUE(core.ChangeFileSizeLimit(kRoomyDiskBytes));
    });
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
            // The archive's file, as written until it is whole, and the system's reason (the size limit stands for
            // the full disk here).
            EXPECT_TRUE(gui.WasTold("Error during stop of measurement! write " + ArchivePathOf(measured, "TVK") +
                                    ".unfinished: File too large"))
                << gui.NotificationText();
        });
    ASSERT_FALSE(measurement.empty());
    const std::string log = folder.MainLogText();
    EXPECT_NE(std::string::npos, log.find("CArchiveManager::CreateArchive - (TVK) - error during packaging")) << log;
    EXPECT_NE(std::string::npos, log.find("write " + ArchivePathOf(measurement, "TVK") + ".unfinished: File too large"))
        << log;
    EXPECT_FALSE(Poco::File(ArchivePathOf(measurement, "TVK")).exists()) << "a half-written archive stays";
    EXPECT_FALSE(Poco::File(ArchivePathOf(measurement, "TVK") + ".unfinished").exists()) << "a half-written archive stays";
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

// A run of the measurement core until its first step, stopped while one read of the file of that name fails as
// failure says (FailingRead: "" with EIO, "short" giving half the bytes it read): the measurement's folder. What the
// GUI was told of the stop is checked by toldOfStop, given the folder, once the core is back in HW up.
std::string MeasureAndStopWhileAReadFails(const CoreDataFolder& folder, const std::string& unreadable,
                                          const std::string& failure,
                                          const std::function<void(GuiOperator&, const std::string&)>& toldOfStop)
{
    const int kToldWithinMs = 60000;
    const std::string failNow = folder.Path("fail-reads-now");
    CoreProcess core(folder, "/meas", PreloadedInto(TVK_FAILING_READ, FailingReadOf(unreadable, failNow, "1", failure)));
    return MeasureUntilAStepThen(core, folder, [&](GuiOperator& gui, const std::string& measurement) {
        CoreDataFolder::WriteText(failNow, "");
        gui.StopMeasurement();
        EXPECT_TRUE(gui.WaitUntilTold("Error during stop of measurement!", kToldWithinMs)) << gui.NotificationText();
        EXPECT_TRUE(gui.WaitForState("HWUp", kToldWithinMs)) << gui.NotificationText();
        toldOfStop(gui, measurement);
    });
}

// One read of a stored file fails at the stop (a bad sector, a network share that drops out for a moment), or gives
// half the bytes it read and the next read none, as a faulty disk or share can, or as a file cut while it is read:
// the archive would miss that file's bytes, so none is made, neither under its name nor unfinished. The operator is
// told the file and the cause and that the measurement was not archived; the folder stays whole, also where
// ArchiveAll 2 would remove it.
TEST(CoreArchiveTest, AFileThatCannotBeReadAtTheStopMakesNoArchiveAndTheFolderIsKept)
{
    const std::string kUnreadable = "Signal_ln.dat";
    const struct {
        const char* failure;
        // The words of the cause, given the file's path and its size.
        std::function<std::vector<std::string>(const std::string&, Poco::File::FileSize)> cause;
    } failures[] = {
        {"", [](const std::string& path, Poco::File::FileSize) {
             return std::vector<std::string>{"read " + path + ": Input/output error"};
         }},
        {"short", [](const std::string& path, Poco::File::FileSize size) {
             return std::vector<std::string>{"read " + path + ": the reads ended after ",
                                             " of the " + std::to_string(size) + " bytes the file holds"};
         }},
    };
    for (const auto& failing : failures)
        for (const char* archiveAll : {"1", "2"}) {
            SCOPED_TRACE(std::string("ArchiveAll ") + archiveAll + ", a read that fails " + failing.failure);
            CoreDataFolder folder;
            folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>",
                                   std::string("<ArchiveAll>") + archiveAll + "</ArchiveAll>");
            std::map<std::string, Poco::File::FileSize> stored;
            const std::string measurement = MeasureAndStopWhileAReadFails(
                folder, kUnreadable, failing.failure, [&](GuiOperator& gui, const std::string& measured) {
                    stored = FileSizesIn(measured);
                    const std::string told = gui.NotificationText();
                    for (const std::string& words : failing.cause(measured + "/" + kUnreadable, stored[kUnreadable]))
                        EXPECT_NE(std::string::npos, told.find(words)) << told;
                    EXPECT_TRUE(gui.WasTold("The measurement was not archived; its folder is kept.")) << told;
                });
            ASSERT_FALSE(measurement.empty());
            const std::string archive = ArchivePathOf(measurement, "TVK");
            EXPECT_FALSE(Poco::File(archive).exists()) << "an archive that misses bytes stays";
            EXPECT_FALSE(Poco::File(archive + ".unfinished").exists()) << "an archive that misses bytes stays";
            ASSERT_TRUE(Poco::File(measurement).exists()) << "the only whole copy of the run was removed";
            EXPECT_GT(stored[kUnreadable], kDataFileHeadBytes);
            EXPECT_EQ(stored, FileSizesIn(measurement));
        }
}

// What a stop during which one look at an entry failed told the GUI, and the measurement's folder.
struct S_StopWithAFailedLook {
    std::string measurement;
    std::string told;
};

// A run of the measurement core until its first step, stopped while the look (stat, lstat, fstatat) numbered look
// at an entry of the name fails with EIO, as a disk or share that fails for a moment makes it: the name is a shell
// pattern, "TVK_*" the run's own folder, named after its start. Returns once the core is back in HW up.
S_StopWithAFailedLook StopWhileALookFails(const CoreDataFolder& folder, const std::string& name, int look)
{
    const int kToldWithinMs = 60000;
    const std::string failNow = folder.Path("fail-looks-now");
    CoreProcess core(folder, "/meas",
                     PreloadedInto(TVK_FAILING_READ, FailingReadOf(name, failNow, std::to_string(look), "stat")));
    S_StopWithAFailedLook stopped;
    stopped.measurement = MeasureUntilAStepThen(core, folder, [&](GuiOperator& gui, const std::string&) {
        CoreDataFolder::WriteText(failNow, "");
        gui.StopMeasurement();
        EXPECT_TRUE(gui.WaitForState("HWUp", kToldWithinMs)) << gui.NotificationText();
        gui.Status();
        stopped.told = gui.NotificationText();
    });
    return stopped;
}

// The first look at the run's folder at the stop fails for another reason than its absence, and the next would
// succeed: the folder says nothing of what it holds, and no archive of it is made. The folder stays, also where
// ArchiveAll 2 would remove it, and the operator and the log are told the folder and the cause.
TEST(CoreArchiveTest, AFailedLookAtTheRunsFolderAtTheStopKeepsItAndIsToldWithTheCause)
{
    for (const char* archiveAll : {"1", "2"}) {
        SCOPED_TRACE(std::string("ArchiveAll ") + archiveAll);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", std::string("<ArchiveAll>") + archiveAll + "</ArchiveAll>");
        const S_StopWithAFailedLook stopped = StopWhileALookFails(folder, "TVK_*", 1);
        ASSERT_FALSE(stopped.measurement.empty());
        EXPECT_TRUE(Poco::File(stopped.measurement + "/header.xml").exists()) << "the only copy of the run was removed";
        EXPECT_FALSE(Poco::File(ArchivePathOf(stopped.measurement, "TVK")).exists());
        const std::string cause = "stat " + stopped.measurement + ": Input/output error";
        EXPECT_NE(std::string::npos, stopped.told.find("The measurement was not archived; its folder is kept."))
            << stopped.told;
        EXPECT_NE(std::string::npos, stopped.told.find(cause)) << stopped.told;
        EXPECT_NE(std::string::npos, folder.MainLogText().find(cause)) << folder.MainLogText();
    }
}

// A look at a file of the folder (stat) that fails at the stop for another reason than the file's absence: the file
// may be there, and the archive of every file holds it or is not made. Whichever look fails, the operator is told the
// file and the reason, and ArchiveAll 2 keeps the folder whole: its removal is decided from the looks that listed the
// folder and packed its files, and one of them failed. The first look is the listing's, whose failure once went
// untold.
TEST(CoreArchiveTest, AFileWhoseLookFailsAtTheStopKeepsTheFolderAndIsToldWithTheCause)
{
    const std::string kUnseen = "Signal_ln.dat";
    const struct {
        const char* archiveAll;
        int look;
    } cases[] = {{"2", 1}, {"2", 2}, {"2", 3}, {"2", 4}, {"1", 1}};
    for (const auto& failing : cases) {
        SCOPED_TRACE(std::string("ArchiveAll ") + failing.archiveAll + ", look " + std::to_string(failing.look) +
                     " of " + kUnseen + " fails");
        CoreDataFolder folder;
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>",
                               std::string("<ArchiveAll>") + failing.archiveAll + "</ArchiveAll>");
        const S_StopWithAFailedLook stopped = StopWhileALookFails(folder, kUnseen, failing.look);
        ASSERT_FALSE(stopped.measurement.empty());
        const std::string unseen = stopped.measurement + "/" + kUnseen;
        EXPECT_NE(std::string::npos, stopped.told.find("stat " + unseen + ": Input/output error")) << stopped.told;
        for (const std::string& file : {kUnseen, std::string("header.xml"), std::string("events.xml")})
            EXPECT_TRUE(Poco::File(stopped.measurement + "/" + file).exists()) << file << " is gone";
        const std::string archivePath = ArchivePathOf(stopped.measurement, "TVK");
        if (!Poco::File(archivePath).exists()) {
            EXPECT_NE(std::string::npos, stopped.told.find("The measurement was not archived; its folder is kept."))
                << stopped.told;
            continue;
        }
        std::ifstream stream(archivePath, std::ios::binary);
        const Poco::Zip::ZipArchive archive(stream);
        EXPECT_NE(archive.headerEnd(), archive.findHeader(Poco::Path(stopped.measurement).getFileName() + "/" + kUnseen))
            << "the archive passed over a file of the measurement";
    }
}

// The operator puts a folder of photos into the run's folder during the run. The archive of every file takes the
// folder's own plain files only: with ArchiveAll 2 the folder, which the archive does not hold whole, stays with the
// photos, and the operator and the log are told the subfolder's name.
TEST(CoreArchiveTest, ASubfolderPutIntoTheRunsFolderKeepsItWithArchiveAllTwoAndIsToldByName)
{
    const std::size_t kPhotoBytes = 20000;
    const int kToldWithinMs = 60000;
    CoreDataFolder folder;
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
    CoreProcess core(folder, "/meas");
    std::string told;
    const std::string measurement = MeasureUntilAStepThen(core, folder, [&](GuiOperator& gui, const std::string& measured) {
        Poco::File(measured + "/photos").createDirectories();
        CoreDataFolder::WriteText(measured + "/photos/rail.jpg", std::string(kPhotoBytes, 'j'));
        gui.StopMeasurement();
        EXPECT_TRUE(gui.WaitForState("HWUp", kToldWithinMs)) << gui.NotificationText();
        gui.Status();
        told = gui.NotificationText();
    });
    ASSERT_FALSE(measurement.empty());
    ASSERT_TRUE(Poco::File(measurement + "/photos/rail.jpg").exists()) << "the photos went without an archive";
    EXPECT_EQ(kPhotoBytes, Poco::File(measurement + "/photos/rail.jpg").getSize());
    EXPECT_NE(std::string::npos, told.find("The measurement's folder is kept")) << told;
    EXPECT_NE(std::string::npos, told.find("'photos' is a directory")) << told;
    EXPECT_NE(std::string::npos, folder.MainLogText().find("'photos' is a directory")) << folder.MainLogText();
    // The archive is made as ever, of the folder's plain files, every one of which stays beside it.
    const std::string name = Poco::Path(measurement).getFileName();
    std::ifstream stream(ArchivePathOf(measurement, "TVK"), std::ios::binary);
    ASSERT_TRUE(stream.good()) << "no archive";
    const Poco::Zip::ZipArchive archive(stream);
    int plainFiles = 0;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it) {
        if (!it->isFile())
            continue;
        ++plainFiles;
        EXPECT_NE(archive.headerEnd(), archive.findHeader(name + "/" + it.name())) << it.name() << " is not packed";
    }
    EXPECT_EQ(plainFiles, std::distance(archive.headerBegin(), archive.headerEnd()));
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

// The entries of a folder, sorted.
std::vector<std::string> EntriesIn(const std::string& folderPath)
{
    std::vector<std::string> names;
    Poco::File(folderPath).list(names);
    std::sort(names.begin(), names.end());
    return names;
}

// A kill while the stop writes the archive (an operator's kill, a crash, a power cut): no file stands under the
// archive's name, and with ArchiveAll 2 the folder is still there. The next start removes what was left of the
// archive and tells the operator and the log.
TEST(CoreArchiveTest, AKillWhileTheArchiveIsWrittenLeavesNoArchiveAndTheNextStartRemovesTheUnfinishedOne)
{
    const int kKilledWithinMs = 60000;
    const int kToldWithinMs = 15000;
    // Before a byte of the archive is written, and in the middle of its entries.
    for (const char* write : {"1", "3"}) {
        SCOPED_TRACE(std::string("killed at the archive's write ") + write);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
        std::vector<std::string> expectedInData = EntriesIn(folder.Path("data"));
        std::string measurement;
        {
            CoreProcess core(folder, "/meas",
                             PreloadedInto(TVK_KILL_AT_FILE_CALL, {{"TVK_TEST_KILL_UNDER", folder.Path("data")},
                                                                   {"TVK_TEST_KILL_WRITE_OF", ".TVK"},
                                                                   {"TVK_TEST_KILL_AT_WRITE", write}}));
            GuiOperator gui(core);
            ASSERT_TRUE(gui.IsConnected()) << core.Output();
            const std::string name = StartRunUntilAStep(gui, folder);
            ASSERT_FALSE(name.empty()) << core.Output();
            measurement = folder.Path("data/" + name);
            expectedInData.push_back(name);
            gui.Command(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement());
            ASSERT_EQ(-SIGKILL, core.WaitForExit(kKilledWithinMs)) << core.Output();
        }
        const std::string archive = ArchivePathOf(measurement, "TVK");
        EXPECT_FALSE(Poco::File(archive).exists()) << "a part of the archive stands under its name";
        ASSERT_TRUE(Poco::File(measurement + "/header.xml").exists()) << "the folder went before its archive";
        {
            CoreProcess core(folder, "/meas");
            GuiOperator gui(core);
            ASSERT_TRUE(gui.IsConnected()) << core.Output();
            EXPECT_TRUE(gui.WaitUntilTold("Unfinished archives were removed", kToldWithinMs)) << gui.NotificationText();
            // Named after the archive it was to become.
            EXPECT_TRUE(gui.WasTold(archive)) << gui.NotificationText();
            EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
        }
        std::sort(expectedInData.begin(), expectedInData.end());
        EXPECT_EQ(expectedInData, EntriesIn(folder.Path("data"))) << "the unfinished archive stays";
        EXPECT_NE(std::string::npos, folder.MainLogText().find("removed the unfinished archive '" + archive))
            << folder.MainLogText();
    }
}

// A start removes only what an archive of a run was written under: the operator's own files in data/ whose names
// end in ".unfinished" stay, and are neither told nor logged as archives, in a core of any mode, also those whose
// name starts as a run's archive's does but whose extension names no archive of the configuration; beside them the
// unfinished archives of runs, of a second's first run and of a later one, are still removed and told: the system's
// archive of every file and an archive a signal's archive list names.
TEST(CoreArchiveTest, AStartRemovesOnlyUnfinishedArchivesOfRunsAndLeavesTheOperatorsFiles)
{
    const int kToldWithinMs = 15000;
    CoreDataFolder folder;
    folder.ReplaceInConfig("<Symbol SaveMask=\"0x0200\">ln</Symbol>", "<Symbol SaveMask=\"0x0200\" Archive=\"zip\">ln</Symbol>",
                           "postprocess");
    const std::vector<std::string> operators = {"notes.unfinished", "my survey notes.unfinished",
                                                "notes.txt.unfinished", "2301011200.TVK.unfinished",
                                                "230101120000.unfinished", "231301120000.TVK.unfinished",
                                                "230101120000_1.TVK.unfinished", "261217093000.txt.unfinished",
                                                "261217093000.notes.backup.unfinished", "261217093000_2.dat.unfinished"};
    const std::vector<std::string> leftovers = {"230101120000.TVK.unfinished", "230101120000_2.TVK.unfinished",
                                                "230101120000.zip.unfinished"};
    for (const std::string& name : operators)
        CoreDataFolder::WriteText(folder.Path("data/" + name), "the operator's " + name);
    for (const std::string& name : leftovers)
        CoreDataFolder::WriteText(folder.Path("data/" + name), "a part of an archive");
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        EXPECT_TRUE(gui.WaitUntilTold("Unfinished archives were removed", kToldWithinMs)) << gui.NotificationText();
        for (const std::string& name : leftovers)
            EXPECT_TRUE(gui.WasTold(folder.Path("data/" + name))) << name << " in:\n" << gui.NotificationText();
        for (const std::string& name : operators)
            EXPECT_FALSE(gui.WasTold(name)) << name << " in:\n" << gui.NotificationText();
        EXPECT_FALSE(gui.WasTold("could not be removed")) << gui.NotificationText();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    const std::vector<std::string> left = EntriesIn(folder.Path("data"));
    for (const std::string& name : operators) {
        EXPECT_TRUE(std::binary_search(left.begin(), left.end(), name)) << name << " was removed";
        EXPECT_EQ("the operator's " + name, CoreDataFolder::ReadText(folder.Path("data/" + name)));
    }
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::binary_search(left.begin(), left.end(), name)) << name << " stays";
    const std::string log = folder.MainLogText("EVAL");
    for (const std::string& name : operators)
        EXPECT_EQ(std::string::npos, log.find(name)) << log;
}

// The path with its links resolved, as the kernel names an open file.
std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

std::vector<std::string> LinesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// With ArchiveAll 2 the archive becomes the measurement's only copy: its bytes reach the disk before it takes its
// name, and its name reaches the disk (the data folder's entries) before the first file of the folder is removed,
// so that a power cut in between loses neither copy.
TEST(CoreArchiveTest, WithArchiveAllTwoTheArchiveIsOnTheDiskBeforeTheFolderIsRemoved)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
    const std::string record = folder.Path("file-calls.txt");
    // Written into the record by the test where the stop begins.
    const std::string kStopMark = "stop";
    CoreProcess core(folder, "/meas", PreloadedInto(TVK_RECORD_FILE_CALLS, {{"TVK_TEST_RECORD_CALLS_TO", record}}));
    const std::string measurement = MeasureUntilAStepThen(core, folder, [&](GuiOperator& gui, const std::string&) {
        std::ofstream(record, std::ios::app) << kStopMark << "\n";
        gui.StopMeasurement();
    });
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();
    const std::string data = ResolvedPath(folder.Path("data"));
    const std::string archive = data + "/" + Poco::Path(ArchivePathOf(folder.Path("data/" + name), "TVK")).getFileName();
    ExpectArchiveHoldsTheHeader(archive, name);
    EXPECT_FALSE(Poco::File(folder.Path("data/" + name)).exists()) << "the measurement was not removed";

    const std::vector<std::string> calls = LinesOf(record);
    std::string told;
    for (const std::string& call : calls)
        told += "  " + call + "\n";
    const auto stop = std::find(calls.begin(), calls.end(), kStopMark);
    ASSERT_NE(calls.end(), stop) << told;
    const std::string renamedTo = " " + archive;
    const auto named = std::find_if(stop, calls.end(), [&](const std::string& call) {
        return call.rfind("rename ", 0) == 0 && call.size() > renamedTo.size() &&
               call.compare(call.size() - renamedTo.size(), renamedTo.size(), renamedTo) == 0;
    });
    ASSERT_NE(calls.end(), named) << "the archive did not take its name once written\n" << told;
    const std::string written = named->substr(7, named->size() - 7 - renamedTo.size());
    EXPECT_NE(named, std::find(stop, named, "fsync " + written))
        << "the archive's bytes were not on the disk before it took its name\n" << told;
    const auto nameOnDisk = std::find(named, calls.end(), "fsync " + data);
    EXPECT_NE(calls.end(), nameOnDisk) << "the archive's name was not handed to the disk\n" << told;
    const std::string inFolder = "unlink " + data + "/" + name + "/";
    const auto firstRemoval = std::find_if(stop, calls.end(), [&](const std::string& call) {
        return call.compare(0, inFolder.size(), inFolder) == 0;
    });
    ASSERT_NE(calls.end(), firstRemoval) << told;
    EXPECT_LT(nameOnDisk - calls.begin(), firstRemoval - calls.begin())
        << "a file of the folder was removed before the archive was on the disk\n" << told;
}

// Two archives, the one of the signal ln (made first) and the one of every file: a file that only the second holds
// cannot be read. The operator learns which archive is there and which is not; the folder stays.
TEST(CoreArchiveTest, WithSeveralArchivesTheOperatorIsToldWhichWasNotMade)
{
    const std::string kUnreadable = "Signal_km.dat";
    CoreDataFolder folder;
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
    folder.ReplaceInConfig("<Symbol SaveMask=\"0x0200\">ln</Symbol>",
                           "<Symbol SaveMask=\"0x0200\" Archive=\"LN\">ln</Symbol>");
    const std::string measurement =
        MeasureAndStopWhileAReadFails(folder, kUnreadable, "", [&](GuiOperator& gui, const std::string& measured) {
            const std::string made = Poco::Path(ArchivePathOf(measured, "LN")).getFileName();
            const std::string notMade = Poco::Path(ArchivePathOf(measured, "TVK")).getFileName();
            EXPECT_TRUE(gui.WasTold("The measurement was archived in " + made + " but not in " + notMade +
                                    "; its folder is kept. read " + measured + "/" + kUnreadable +
                                    ": Input/output error"))
                << gui.NotificationText();
        });
    ASSERT_FALSE(measurement.empty());
    ExpectArchiveHoldsTheHeader(ArchivePathOf(measurement, "LN"), Poco::Path(measurement).getFileName());
    EXPECT_FALSE(Poco::File(ArchivePathOf(measurement, "TVK")).exists());
    EXPECT_TRUE(Poco::File(measurement + "/header.xml").exists()) << "the folder went without its archive";
}
