// A measurement that the stop archives and removes (ArchiveAll 2) goes entry by entry, each removed relative to
// its own opened folder: another process that swaps a subfolder, or the measurement folder itself, for a link
// to a folder outside while the removal works has that link refused, named in the log, and nothing outside
// removed. A file system mounted inside the measurement folder is refused too, with every file on it.
#include "support/CoreView.h"
#include "support/RealCore.h"
#include "support/SkippedCases.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/mount.h>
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
            Poco::File(measurement + "/" + kSwappedSubfolder).createDirectories();
            CoreDataFolder::WriteText(measurement + "/" + kSwappedSubfolder + "/own", "of the measurement");
            swapped = swap.measurementItself ? measurement : measurement + "/" + kSwappedSubfolder;
            OrderSwap(folder, measurement, swapped, outside);
        };
        const std::string log = MeasureAndRemove(folder, SwappingEnvironment(folder), prepare);
        EXPECT_TRUE(Poco::File(swapped + ".aside").exists()) << "the swap never happened:\n" << log;
        EXPECT_EQ(kFilesOutside, FilesIn(outside));
        EXPECT_NE(std::string::npos, log.find(swapped + " is a symbolic link in a folder's place")) << log;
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
    EXPECT_NE(std::string::npos, log.find(mountPoint + " is the mount point of another file system")) << log;
}
