// A run writes only inside the folder it made. data/ swapped for a link to a folder elsewhere, in which a
// look-alike of the run's folder holds files under the names of the run's files, just after the start made the
// run's folder or while the run goes on: the run's files, its notes and the cutting and closing of its files
// at the stop all stay in the folder the run made, and nothing outside is written, freed or replaced. A folder
// renamed over the run's new folder before the core opened it is not taken for the run's: the start is refused
// and that folder left as it was. Nothing of a run is held open once it stopped, nor of a start that failed or a
// re-evaluation.
#include "support/CoreView.h"
#include "support/FolderListing.h"
#include "support/GuiRequests.h"
#include "support/PreloadedCore.h"
#include "support/RealCore.h"
#include "support/SkippedCases.h"
#include "support/StartedRun.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace realcore;

namespace {

// Names of files that every run makes in its folder.
const std::vector<std::string> kRunFileNames = {"header.xml",    "header.ori",   "Notes.txt",
                                                "events.xml",    "Signal_ln.dat", "Channel_TVK_BRX01_ad_006.dat"};
const char* const kNotes = "the run's own notes";

std::string JoinedNames()
{
    std::string joined;
    for (const std::string& name : kRunFileNames)
        joined += (joined.empty() ? "" : "|") + name;
    return joined;
}

// The files of the run's folder that a run makes are in it, and its notes are the ones it was given.
void ExpectTheRunsFiles(const std::string& runFolder)
{
    for (const char* name : {"header.xml", "events.xml", "Signal_ln.dat", "Channel_TVK_BRX01_ad_006.dat"})
        EXPECT_TRUE(Poco::File(runFolder + "/" + name).exists()) << name << " is not in the run's folder";
    EXPECT_EQ(kNotes, CoreDataFolder::ReadText(runFolder + "/Notes.txt"));
}

// Measures a moment with notes and stops; the name of the run's folder.
std::string MeasureWithNotes(GuiOperator& gui, const CoreDataFolder& folder, const std::function<void()>& meanwhile)
{
    const std::string name = StartRunUntilAStep(gui, folder);
    EXPECT_FALSE(name.empty());
    meanwhile();
    const pb::SuccessResponse notes = SetNotes(gui, kNotes);
    EXPECT_TRUE(notes.wasactionsuccessful()) << Reason(notes);
    gui.StopMeasurement();
    return name;
}

}  // namespace

TEST(CoreRunFolderTest, ADataFolderSwappedForALinkJustAfterTheStartMadeTheRunsFolderLeadsNoWriteOutside)
{
    CoreDataFolder folder;
    const std::string data = folder.Path("data");
    const std::string outside = folder.Path("outside");
    Poco::File(outside).createDirectories();
    const std::map<std::string, std::string> environment =
        PreloadedInto(TVK_SWAP_AFTER_FOLDER_CREATION, {{"TVK_TEST_SWAP_DATA", data},
                                                       {"TVK_TEST_SWAP_PREFIX", "TVK_"},
                                                       {"TVK_TEST_SWAP_TARGET", outside},
                                                       {"TVK_TEST_SWAP_FILES", JoinedNames()}});
    std::string name;
    {
        CoreProcess core(folder, "/meas", environment);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        name = MeasureWithNotes(gui, folder, [] {});
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_TRUE(Poco::File(data + ".aside").exists()) << "the swap never happened";
    ASSERT_FALSE(name.empty());
    const std::string lookAlike = outside + "/" + name;
    FolderListing expected;
    for (const std::string& file : kRunFileNames)
        expected[file] = "outside";
    FolderListing found;
    for (const auto& file : ListFolder(lookAlike)) {
        if (file.first == ".")
            continue;
        const std::string content = CoreDataFolder::ReadText(lookAlike + "/" + file.first);
        found[file.first] = content == "outside" ? content : "written (" + std::to_string(content.size()) + " bytes)";
    }
    EXPECT_EQ(expected, found) << "the run wrote, freed or replaced a file outside the data folder";
    ExpectTheRunsFiles(data + ".aside/" + name);
}

TEST(CoreRunFolderTest, ADataFolderSwappedForALinkWhileTheRunGoesOnLeadsNoWriteOutside)
{
    CoreDataFolder folder;
    const std::string data = folder.Path("data");
    const std::string outside = folder.Path("outside");
    FolderListing before;
    std::string lookAlike;
    std::string name;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        name = MeasureWithNotes(gui, folder, [&] {
            // Another process renames data/ away and puts a link to a folder elsewhere in its place, where a
            // look-alike of the run's folder holds files of the run's names.
            const std::string running = CoreView::Take(gui, folder, false).measurementName;
            lookAlike = outside + "/" + running;
            Poco::File(lookAlike).createDirectories();
            for (const std::string& file : kRunFileNames)
                CoreDataFolder::WriteText(lookAlike + "/" + file, "outside");
            before = ListFolder(lookAlike);
            ASSERT_EQ(0, ::rename(data.c_str(), (data + ".real").c_str()));
            ASSERT_EQ(0, ::symlink(outside.c_str(), data.c_str()));
        });
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_FALSE(lookAlike.empty());
    EXPECT_EQ("", ListingChanges(before, ListFolder(lookAlike)))
        << "the run wrote, freed or replaced a file outside the data folder";
    ExpectTheRunsFiles(data + ".real/" + name);
}

// What the folder holds, itself left out (a folder renamed into another one changes its own times).
FolderListing ContentOf(const std::string& folder)
{
    FolderListing content = ListFolder(folder);
    content.erase(".");
    return content;
}

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    Poco::File(folder).list(names);
    return names;
}

// Whether the file system tells when the folder was made.
bool TellsWhenMade(const std::string& folder)
{
    struct statx info {};
    return ::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME) != 0;
}

TEST(CoreRunFolderTest, AFolderRenamedOverTheRunsNewFolderIsNeitherWrittenNorRemoved)
{
    const int kToldWithinMs = 15000;
    const struct {
        const char* legend;
        int files;
        const char* refusal;
    } kFolders[] = {{"a folder of 30 files", 30, "it holds 30 entries"},
                    {"an empty folder made before the start", 0, "it was made before the start"}};
    for (const auto& theirs : kFolders) {
        SCOPED_TRACE(theirs.legend);
        CoreDataFolder folder;
        // A measurement that the stop would archive and remove.
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>2</ArchiveAll>");
        const std::string data = folder.Path("data");
        const std::string other = folder.Path("theirs");
        Poco::File(other).createDirectories();
        if (theirs.files == 0 && !TellsWhenMade(other)) {
            TVK_SKIP_UNLESS_REQUIRED("the file system of " << other
                                                           << " does not tell when a folder was made: an empty folder "
                                                              "put in place is not told apart");
            continue;
        }
        for (int i = 0; i < theirs.files; ++i)
            CoreDataFolder::WriteText(other + "/file" + std::to_string(i), "not the run's");
        const FolderListing theirsBefore = ContentOf(other);
        const std::vector<std::string> dataBefore = NamesIn(data);
        {
            CoreProcess core(folder, "/meas",
                             PreloadedInto(TVK_SWAP_AFTER_FOLDER_CREATION, {{"TVK_TEST_SWAP_DATA", data},
                                                                            {"TVK_TEST_SWAP_PREFIX", "TVK_"},
                                                                            {"TVK_TEST_SWAP_OVER", other}}));
            GuiOperator gui(core);
            ASSERT_TRUE(gui.IsConnected()) << core.Output();
            EXPECT_TRUE(StartThatFails(gui, kToldWithinMs)) << gui.NotificationText();
            EXPECT_TRUE(gui.WasTold(std::string("is not the folder the start made: ") + theirs.refusal))
                << gui.NotificationText();
            EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
        }
        ASSERT_FALSE(Poco::File(other).exists()) << "the rename never happened";
        // Their folder under the run's name, as it was; no archive beside it.
        std::vector<std::string> came;
        for (const std::string& name : NamesIn(data))
            if (std::find(dataBefore.begin(), dataBefore.end(), name) == dataBefore.end())
                came.push_back(name);
        ASSERT_EQ(1u, came.size()) << "the start archived or removed a folder it did not make: "
                                   << ::testing::PrintToString(came);
        EXPECT_EQ("", ListingChanges(theirsBefore, ContentOf(data + "/" + came[0])))
            << "the start wrote into a folder it did not make";
    }
}

// Every descriptor of the core that leads into the folder (the folder itself included), one a line.
std::string HeldInto(pid_t core, const std::string& folder)
{
    const std::string descriptors = "/proc/" + std::to_string(core) + "/fd";
    std::string held;
    for (Poco::DirectoryIterator it(descriptors), end; it != end; ++it) {
        char target[4096] = {};
        const ssize_t length = ::readlink(it.path().toString().c_str(), target, sizeof target - 1);
        const std::string leadsTo(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        if (leadsTo == folder || leadsTo.rfind(folder + "/", 0) == 0 || leadsTo.rfind(folder + " ", 0) == 0)
            held += "  " + it.name() + " -> " + leadsTo + "\n";
    }
    return held;
}

// What the core still holds of the folder once a few seconds passed for it to let go; empty when nothing.
std::string StillHeldInto(const CoreProcess& core, const std::string& folder)
{
    const int kReleasedWithinMs = 5000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReleasedWithinMs);
    std::string held = HeldInto(core.Pid(), folder);
    while (!held.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held = HeldInto(core.Pid(), folder);
    }
    return held;
}

TEST(CoreRunFolderTest, NothingOfARunIsHeldOpenAfterItsStop)
{
    const long long kRoomyDiskBytes = 1LL << 30;
    // A data file's head: nothing more of any file can be written.
    const long long kFullDiskBytes = 8192;
    const struct {
        const char* legend;
        const char* archiveAll;
        bool fullDiskAtStop;
    } kStops[] = {{"a kept measurement", "0", false},
                  {"a measurement archived and removed", "2", false},
                  {"a stop whose files cannot be written", "0", true}};
    for (const auto& stop : kStops) {
        SCOPED_TRACE(stop.legend);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>",
                               std::string("<ArchiveAll>") + stop.archiveAll + "</ArchiveAll>");
        CoreProcess core(folder, "/meas", {}, {}, kRoomyDiskBytes);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        const std::string name = MeasureWithNotes(gui, folder, [&] {
            if (stop.fullDiskAtStop) {
                ASSERT_TRUE(core.ChangeFileSizeLimit(kFullDiskBytes));
            }
        });
        ASSERT_FALSE(name.empty());
        if (stop.fullDiskAtStop) {
            EXPECT_TRUE(gui.WaitUntilTold("Error during stop of measurement!")) << gui.NotificationText();
        }
        // Neither the run's folder and its files (a data disk could not be unmounted) nor the data folder.
        EXPECT_EQ("", StillHeldInto(core, folder.Path("data")))
            << "the core in HW up still holds open what the stopped run used";
        EXPECT_TRUE(core.ChangeFileSizeLimit(kRoomyDiskBytes));
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
}

// Back in HW up after a start that failed once its folder was made, or after a re-evaluation rewrote a
// stored measurement, the core holds nothing of data/ open either (not even a stored file the replay replaced).
TEST(CoreRunFolderTest, NothingIsHeldOpenAfterAFailedStartOrAReEvaluation)
{
    // Room for the log's first lines, none for header.xml: the start fails once its folder is made.
    const long long kFullDiskAtStartBytes = 4000;
    const long long kRoomyDiskBytes = 1LL << 30;
    const int kToldWithinMs = 15000;
    const int kReEvaluatedWithinMs = 120000;
    const struct {
        const char* legend;
        long long diskBytes;
        bool reEvaluates;  // else the start fails
    } kCases[] = {{"a start that fails", kFullDiskAtStartBytes, false}, {"a re-evaluation", kRoomyDiskBytes, true}};
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.legend);
        CoreDataFolder folder;
        const std::string measurement = test.reEvaluates ? RecordMeasurement(folder) : "";
        const std::string header = measurement + "/header.xml";
        const ino_t headerBefore = test.reEvaluates ? FileNumber(header) : 0;
        CoreProcess core(folder, "/meas", {}, {}, test.diskBytes);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        if (test.reEvaluates) {
            ASSERT_FALSE(measurement.empty());
            gui.HwUp();
            const pb::SuccessResponse answer = ReEvaluate(gui, Poco::Path(measurement).getFileName());
            ASSERT_TRUE(answer.wasactionsuccessful()) << Reason(answer);
            // The status shows HW up while the replay loads: its end is seen when its files are in place.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReEvaluatedWithinMs);
            while (FileNumber(header) == headerBefore && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_NE(headerBefore, FileNumber(header)) << "the re-evaluation put no header.xml in place";
            ASSERT_TRUE(gui.WaitForState("HWUp", kReEvaluatedWithinMs));
        } else {
            EXPECT_TRUE(StartThatFails(gui, kToldWithinMs)) << gui.NotificationText();
        }
        EXPECT_EQ("", StillHeldInto(core, folder.Path("data"))) << "the core in HW up still holds open what it used";
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
}
