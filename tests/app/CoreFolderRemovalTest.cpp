// A measurement that the stop archives and removes (ArchiveAll 2) goes entry by entry, each removed relative to
// its own opened folder: another process that swaps the measurement folder itself for a link to a folder outside
// while the removal works has that link refused, named in the log, and nothing outside removed. A subfolder, which
// the archive does not take, keeps the folder: the removal never goes into one, so neither a subfolder swapped for
// a link nor a file system mounted inside the measurement folder is entered, and every file on them stays. The
// stop archives and removes only the folder the measurement was written into, reached from the data folder
// without a link: data/ swapped for a link to a folder elsewhere during the measurement (with a look-alike of the
// measurement or without) leaves what is there and the real measurement as they were, and the operator is told.
#include "support/CoreView.h"
#include "support/MeasurementFolders.h"
#include "support/RealCore.h"
#include "support/StartedRun.h"
#include "support/SkippedCases.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace realcore;

namespace {

const int kFilesOutside = 200;
const char* const kSwappedSubfolder = "swapped-sub";

// A folder outside the data folder, full of files that no removal may touch.
std::string FillFolderOutside(const CoreDataFolder& folder)
{
    const std::string outside = folder.Path("outside");
    Poco::File(outside).createDirectories();
    for (int i = 0; i < kFilesOutside; ++i)
        CoreDataFolder::WriteText(outside + "/file" + std::to_string(i), "kept");
    return outside;
}

int FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    Poco::File(folder).list(names);
    return static_cast<int>(names.size());
}

// Every entry below the folder with a digest of its bytes ("folder" for a folder), to see that nothing changed.
std::map<std::string, std::string> ContentOf(const std::string& folder, const std::string& relative = "")
{
    std::map<std::string, std::string> content;
    std::vector<std::string> names;
    Poco::File(relative.empty() ? folder : folder + "/" + relative).list(names);
    for (const std::string& name : names) {
        const std::string entry = relative.empty() ? name : relative + "/" + name;
        if (Poco::File(folder + "/" + entry).isDirectory()) {
            content[entry] = "folder";
            const std::map<std::string, std::string> inner = ContentOf(folder, entry);
            content.insert(inner.begin(), inner.end());
        } else {
            const std::string bytes = CoreDataFolder::ReadText(folder + "/" + entry);
            content[entry] =
                std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
        }
    }
    return content;
}

std::map<std::string, std::string> SwappingEnvironment(const CoreDataFolder& folder)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TVK_SWAP_AT_FOLDER_OPEN},
            {"TVK_TEST_SWAP_ORDER", folder.Path("swap-order")},
            // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
            {"ASAN_OPTIONS",
             std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
}

// Starts a measurement in a core that removes it at the stop; calls prepare with the measurement's folder
// before the stop, and returns what the core logged.
template <typename Prepare>
std::string MeasureAndRemove(const CoreDataFolder& folder, const std::map<std::string, std::string>& environment,
                             Prepare prepare)
{
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
    CoreProcess core(folder, "/meas", environment);
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected()) << core.Output();
    gui.HwUp();
    gui.StartMeasurement();
    const std::string name = CoreView::Take(gui, folder, false).measurementName;
    EXPECT_FALSE(name.empty());
    prepare(folder.Path("data/" + name));
    gui.StopMeasurement();
    gui.Status();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    return folder.MainLogText();
}

void OrderSwap(const CoreDataFolder& folder, const std::string& measurement, const std::string& swapped,
               const std::string& target)
{
    // Armed once the archive lies beside the measurement (named after the part of the folder's name behind its
    // first underscore): the stop has listed the folder and goes on to archive and remove it.
    const std::string name = Poco::Path(measurement).getFileName();
    const std::string archive = name.substr(name.find('_') + 1) + ".";
    CoreDataFolder::WriteText(folder.Path("swap-order"),
                              swapped + "\n" + target + "\n" + folder.Path("data") + "\n" + archive + "\n");
}

}  // namespace

TEST(CoreFolderRemovalTest, AFolderSwappedForALinkDuringTheRemovalIsRefusedAndNothingOutsideGoes)
{
    const struct {
        const char* what;
        bool measurementItself;
    } kSwaps[] = {{"a subfolder", false}, {"the measurement folder itself", true}};
    for (const auto& swap : kSwaps) {
        SCOPED_TRACE(swap.what);
        CoreDataFolder folder;
        const std::string outside = FillFolderOutside(folder);
        std::string swapped;
        const auto prepare = [&](const std::string& measurement) {
            swapped = measurement;
            if (!swap.measurementItself) {
                Poco::File(measurement + "/" + kSwappedSubfolder).createDirectories();
                CoreDataFolder::WriteText(measurement + "/" + kSwappedSubfolder + "/own", "of the measurement");
                swapped = measurement + "/" + kSwappedSubfolder;
            }
            OrderSwap(folder, measurement, swapped, outside);
        };
        const std::string log = MeasureAndRemove(folder, SwappingEnvironment(folder), prepare);
        EXPECT_EQ(kFilesOutside, FilesIn(outside));
        if (swap.measurementItself) {
            EXPECT_TRUE(Poco::File(swapped + ".aside").exists()) << "the swap never happened:\n" << log;
            EXPECT_NE(std::string::npos, log.find(swapped + " is a symbolic link in a folder's place")) << log;
            continue;
        }
        // The subfolder keeps the measurement whole: nothing of it is opened to be removed.
        EXPECT_FALSE(Poco::File(swapped + ".aside").exists()) << "the removal went into the subfolder:\n" << log;
        EXPECT_EQ("of the measurement", CoreDataFolder::ReadText(swapped + "/own"));
        EXPECT_NE(std::string::npos, log.find(std::string("'") + kSwappedSubfolder + "' is a directory")) << log;
    }
}

TEST(CoreFolderRemovalTest, AFileSystemMountedInTheMeasurementFolderIsNotRemoved)
{
    CoreDataFolder folder;
    const std::string outside = FillFolderOutside(folder);
    std::string mountPoint;
    bool mounted = false;
    std::string mountFailure;
    const std::string log = MeasureAndRemove(folder, {}, [&](const std::string& measurement) {
        mountPoint = measurement + "/mounted";
        Poco::File(mountPoint).createDirectories();
        mounted = ::mount(outside.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0;
        mountFailure = std::strerror(errno);
    });
    if (!mounted)
        TVK_SKIP_UNLESS_REQUIRED("no bind mount can be made on this machine (" << mountFailure
                                                                               << "); a removal across a mount point "
                                                                                  "is not tried");
    const bool stillMounted = ::umount2(mountPoint.c_str(), MNT_DETACH) == 0;
    EXPECT_TRUE(stillMounted) << "the mount point went with the removal";
    EXPECT_EQ(kFilesOutside, FilesIn(outside));
    // The mount point is a subfolder, which keeps the measurement: nothing of it is removed.
    EXPECT_NE(std::string::npos, log.find("'mounted' is a directory")) << log;
    EXPECT_TRUE(Poco::File(Poco::Path(mountPoint).parent().toString() + "header.xml").exists()) << log;
}

TEST(CoreFolderRemovalTest, ADataFolderSwappedForALinkDuringTheMeasurementIsRefusedAndTheOperatorTold)
{
    const int kLookAlikeFiles = 30;
    const int kToldWithinMs = 5000;
    const struct {
        const char* legend;
        const char* archiveAll;
        bool lookAlike;
    } kCases[] = {
        {"archived and removed, a look-alike of the measurement's folder outside", "2", true},
        // The archive of every file lists the folder: where no folder of that name is found, it is still told.
        {"archived, no folder of the measurement's name outside", "1", false},
    };
    for (const auto& swap : kCases) {
        SCOPED_TRACE(swap.legend);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", std::string("<ArchiveAll>") + swap.archiveAll +
                                                                 "</ArchiveAll>");
        const std::string data = folder.Path("data");
        const std::string renamed = folder.Path("data.real");
        const std::string outside = folder.Path("outside");
        Poco::File(outside).createDirectories();
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        const std::string name = StartRunUntilAStep(gui, folder);
        ASSERT_FALSE(name.empty()) << core.Output();

        // Another process renames data/ away and puts a link to a folder elsewhere in its place, where a folder
        // of the running measurement's name may wait.
        if (swap.lookAlike) {
            Poco::File(outside + "/" + name).createDirectories();
            for (int i = 0; i < kLookAlikeFiles; ++i)
                CoreDataFolder::WriteText(outside + "/" + name + "/file" + std::to_string(i), "not of the measurement");
        }
        const std::map<std::string, std::string> outsideBefore = ContentOf(outside);
        ASSERT_EQ(0, ::rename(data.c_str(), renamed.c_str()));
        ASSERT_EQ(0, ::symlink(outside.c_str(), data.c_str()));
        const std::size_t toldBefore = gui.Notifications().size();
        gui.StopMeasurement();

        EXPECT_TRUE(gui.WaitUntilTold("neither archived nor removed", kToldWithinMs, toldBefore))
            << gui.NotificationText();
        EXPECT_TRUE(gui.WasTold(data + " is a symbolic link in a folder's place", toldBefore))
            << gui.NotificationText();
        // Apart from the archive the stop went its whole way: no error, and the measurement is the last one.
        EXPECT_FALSE(gui.WasTold("Error during stop of measurement!", toldBefore)) << gui.NotificationText();
        const Poco::Path last = Poco::Path::forDirectory(CoreView::Take(gui, folder, false).lastMeasurementPath);
        EXPECT_EQ(name, last.depth() > 0 ? last[last.depth() - 1] : "") << last.toString();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
        EXPECT_EQ(outsideBefore, ContentOf(outside)) << "the stop wrote or removed outside the data folder";
        EXPECT_TRUE(Poco::File(renamed + "/" + name + "/header.xml").exists()) << "the measurement itself went";
        // Nor was it archived where it is: no "<stamp>.<archive>" beside it.
        const std::string archivePrefix = Poco::Path(ArchivePathOf(renamed + "/" + name, "")).getFileName();
        std::vector<std::string> beside;
        Poco::File(renamed).list(beside);
        for (const std::string& entry : beside)
            EXPECT_NE(0u, entry.rfind(archivePrefix, 0)) << entry << ": the real measurement was archived";
        EXPECT_NE(std::string::npos, folder.MainLogText().find(data + " is a symbolic link in a folder's place"))
            << folder.MainLogText();
    }
}

TEST(CoreFolderRemovalTest, TheFolderOfAFailedStartIsNotRemovedThroughADataFolderSwappedForALink)
{
    // Room for the log's first lines, none for header.xml: the start fails once its folder is made.
    const long long kFullDiskAtStartBytes = 4000;
    const int kLookAlikeFiles = 30;
    const int kToldWithinMs = 15000;
    CoreDataFolder folder;
    const std::string data = folder.Path("data");
    const std::string outside = folder.Path("outside");
    Poco::File(outside).createDirectories();
    // data/ goes aside for a link to the look-alikes just as the core opens it once the start made its folder.
    CoreDataFolder::WriteText(folder.Path("swap-order"), data + "\n" + outside + "\n" + data + "\nTVK_\n" +
                                                             std::to_string(kLookAlikeFiles) + "\n");
    CoreProcess core(folder, "/meas", SwappingEnvironment(folder), {}, kFullDiskAtStartBytes);
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    gui.HwUp();
    gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
    EXPECT_TRUE(gui.WaitUntilTold("The folder of the failed start was not removed", kToldWithinMs))
        << gui.NotificationText();
    EXPECT_TRUE(gui.WasTold(data + " is a symbolic link in a folder's place")) << gui.NotificationText();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();

    ASSERT_TRUE(Poco::File(data + ".aside").exists()) << "the swap never happened";
    std::vector<std::string> measurements;
    Poco::File(data + ".aside").list(measurements);
    int failedStarts = 0;
    for (const std::string& name : measurements) {
        if (name.rfind("TVK_", 0) != 0)
            continue;
        ++failedStarts;
        const std::string lookAlike = outside + "/" + name;
        EXPECT_TRUE(Poco::File(lookAlike).exists() && FilesIn(lookAlike) == kLookAlikeFiles)
            << lookAlike << " went, or lost files";
    }
    EXPECT_EQ(1, failedStarts) << "the failed start's own folder went";
}
