// A run writes only inside the folder it made. data/ swapped for a link to a folder elsewhere, in which a
// look-alike of the run's folder holds files under the names of the run's files, just after the start made the
// run's folder or while the run goes on: the run's files, its notes and the cutting and closing of its files
// at the stop all stay in the folder the run made, and nothing outside is written, freed or replaced.
#include "support/CoreView.h"
#include "support/FolderListing.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"
#include "support/StartedRun.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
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
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::map<std::string, std::string> environment = {
        {"LD_PRELOAD", TVK_SWAP_AFTER_FOLDER_CREATION},
        {"TVK_TEST_SWAP_DATA", data},
        {"TVK_TEST_SWAP_PREFIX", "TVK_"},
        {"TVK_TEST_SWAP_TARGET", outside},
        {"TVK_TEST_SWAP_FILES", JoinedNames()},
        // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
        {"ASAN_OPTIONS", std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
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
