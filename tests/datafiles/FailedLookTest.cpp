// A look at an entry of a measurement folder (stat, lstat, fstatat) that fails for another reason than the entry's
// absence says nothing of what is there. Each look of a chosen name fails in turn (FailingRead, linked into this
// test), at every moment of a commit, a settle and a replacement: the work either ends naming the entry and the
// system's reason, having decided nothing on the look, or ends as it ends without the failure. Never is a stored
// file lost or given away on a failed look, and what the words say of the stored files is what the folder holds.
#include "DatafilesTestSupport.h"
#include "datafiles/FileReplacement.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/RunFolder.h"
#include "datafiles/StagedFileSet.h"
#include "datafiles/StoredFolderView.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using datafilestest::ReadFile;
using datafilestest::Told;
using datafilestest::WriteFile;

using Files = std::map<std::string, std::string>;

const std::string kIoError = "Input/output error";
// More looks than any work here makes of one name.
constexpr int kLooksTried = 6;

// Every entry of the folder with its content.
Files Entries(const std::string& folder)
{
    Files entries;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
        entries[it.name()] = ReadFile(it.path().toString());
    return entries;
}

std::shared_ptr<const CRunFolder> Opened(const std::string& folder)
{
    const CFileDescriptor parent(::open(FolderEntry::FolderOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return std::make_shared<const CRunFolder>(parent, FolderEntry::NameOf(folder), folder);
}

bool IsStoredFileName(const std::string& name)
{
    return name == "header.xml" || name == "Signal_ln.dat";
}

// The outcome of a work whose look numbered look (from 1) of the entries named name fails with EIO (WithFailingCall).
std::string WithFailingLook(const std::string& root, const std::string& name, int look,
                            const std::function<void()>& prepare, const std::function<std::string()>& work,
                            const Files& environment = {})
{
    return datafilestest::WithFailingCall(root, name, "stat", look, prepare, work, environment);
}

// A measurement folder with its stored files, and a file outside it.
class FailedLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root.createDirectories();
        WriteFile(Outside(), "outside");
    }

    const std::string& Root() const { return m_root.path(); }
    std::string Outside() const { return Root() + "/outside"; }
    // A folder of its own for each try, with the files given.
    std::string NewFolder(const Files& files)
    {
        const std::string folder = Root() + "/measurement_" + std::to_string(++m_folders);
        Poco::File(folder).createDirectories();
        for (const auto& file : files)
            WriteFile(folder + "/" + file.first, file.second);
        return folder;
    }

private:
    Poco::TemporaryFile m_root;
    int m_folders = 0;
};

const Files kOldSet = {{"Signal_ln.dat", "old signal"}, {"header.xml", "old header"}};
const Files kNewSet = {{"Signal_ln.dat", "new signal"}, {"header.xml", "new header"}};

}  // namespace

// A commit whose staged header.xml another process swaps for a hard link to a file outside while the commit places
// Signal_ln.dat: the commit puts Signal_ln.dat back. Whichever look of Signal_ln.dat fails (the one before the
// set is marked, the one after its rename, those of its put back), the words say of the stored files what the
// folder holds, and a failed look is told with its reason.
TEST_F(FailedLookTest, ACommitTellsWhatBecameOfTheStoredFilesWhicheverLookFails)
{
    for (int look = 1; look <= kLooksTried; ++look) {
        SCOPED_TRACE("look " + std::to_string(look) + " of Signal_ln.dat fails");
        const std::string folder = NewFolder(kOldSet);
        // The second rename or unlink of the folder is the rename that places Signal_ln.dat (the first puts the
        // mark in place): the staged header.xml is swapped as it is made (KillAtFileCall, linked in).
        const Files swap = {{"TVK_TEST_KILL_UNDER", folder + "/"},
                            {"TVK_TEST_LINK_AT_CALL", "2"},
                            {"TVK_TEST_LINK_NAME", folder + "/header.xml.tmp"},
                            {"TVK_TEST_LINK_TARGET", Outside()}};
        CStagedFileSet set;
        const std::string told = WithFailingLook(
            Root(), "Signal_ln.dat", look,
            [&] {
                set.Hold(Opened(folder));
                for (const auto& file : kNewSet)
                    set.WriteNew(file.first, file.second);
            },
            [&] {
                set.Commit(Poco::Logger::get("FailedLookTest"));
                return std::string("the set is in place");
            },
            swap);
        // Every stored file is put back whole, and nothing is left beside them.
        EXPECT_EQ(kOldSet, Entries(folder)) << told;
        EXPECT_NE(std::string::npos, told.find("stay as they were")) << told;
        EXPECT_EQ(std::string::npos, told.find("could not all be put back")) << told;
        if (told.find("cannot be examined") != std::string::npos) {
            EXPECT_NE(std::string::npos, told.find("cannot be examined (" + kIoError + ")")) << told;
        }
        EXPECT_EQ("outside", ReadFile(Outside()));
    }
}

// What a view serves of the stored files.
Files Served(const std::string& folder, const CStoredFolderView& view)
{
    Files served;
    for (const auto& file : kOldSet)
        served[file.first] = view.ReadWhole(folder, file.first);
    return served;
}

// A settle of a folder whose marks or staged files cannot be examined at one look: it ends naming the entry and the
// reason and changes nothing; or it leaves the folder unsettled for now, telling why, and serves one whole set; or
// it settles the folder as it settles it when every look succeeds.
TEST_F(FailedLookTest, ASettleDecidesNothingOnALookThatFails)
{
    const struct {
        const char* legend;
        Files left;       // what the folder holds before the settle
        Files settled;    // what it holds once settled
        const char* name; // whose looks fail in turn
    } cases[] = {
        // A put back stopped by a kill after the mark went: the kept file goes back.
        {"a kept file, no mark", {{"header.xml", "new header"}, {"header.xml.old.tmp", "old header"},
                                  {"Signal_ln.dat", "old signal"}},
         kOldSet, "replace.placed"},
        // Every name marked placed: the kept file goes.
        {"a set marked placed", {{"header.xml", "new header"}, {"header.xml.old.tmp", "old header"},
                                 {"Signal_ln.dat", "new signal"}, {"replace.placed", "header.xml\n"}},
         kNewSet, "replace.pending"},
        // A set of the last version whose names are still staged: it is completed.
        {"a staged set, its marks unseen", {{"header.xml", "old header"}, {"header.xml.tmp", "new header"},
                                            {"Signal_ln.dat", "old signal"}, {"Signal_ln.dat.tmp", "new signal"},
                                            {"replace.pending", "Signal_ln.dat\nheader.xml\n"}},
         kNewSet, "replace.placed"},
        {"a staged set, a staged file unseen", {{"header.xml", "old header"}, {"header.xml.tmp", "new header"},
                                                {"Signal_ln.dat", "old signal"}, {"Signal_ln.dat.tmp", "new signal"},
                                                {"replace.pending", "Signal_ln.dat\nheader.xml\n"}},
         kNewSet, "header.xml.tmp"},
    };
    for (const auto& test : cases) {
        for (int look = 1; look <= kLooksTried; ++look) {
            SCOPED_TRACE(std::string(test.legend) + ", look " + std::to_string(look) + " of " + test.name + " fails");
            const std::string folder = NewFolder(test.left);
            const std::string told = WithFailingLook(Root(), test.name, look, [] {}, [&] {
                const CStoredFolderView view =
                    CStagedFileSet::Settle(*Opened(folder), IsStoredFileName, Poco::Logger::get("FailedLookTest"));
                if (view.IsSettled())
                    return std::string();
                const Files whole = Served(folder, view);
                return std::string(whole == kOldSet || whole == kNewSet ? "a whole set" : "a mix") +
                       " unsettled: " + view.GetUnsettledReason();
            });
            if (told.empty()) {
                EXPECT_EQ(test.settled, Entries(folder));
                continue;
            }
            EXPECT_NE(std::string::npos, told.find(folder + "/" + test.name + ": " + kIoError)) << told;
            if (told.find("raised: ") == 0) {
                EXPECT_EQ(test.left, Entries(folder)) << told;
            } else {
                EXPECT_EQ(0u, told.find("a whole set unsettled: ")) << told;
            }
        }
    }
}

// A file replaced whose look fails: the new file never has another mode than the old one's (a cfg_zav.xml of mode
// 0600 holds a password); the replacement ends naming the file and the reason, the old file kept, or it is made.
TEST_F(FailedLookTest, AReplacementNeverGivesAFileAwayOnALookThatFails)
{
    for (int look = 1; look <= kLooksTried; ++look) {
        SCOPED_TRACE("look " + std::to_string(look) + " of cfg_zav.xml fails");
        const std::string folder = NewFolder({{"cfg_zav.xml", "old"}});
        const std::string file = folder + "/cfg_zav.xml";
        ASSERT_EQ(0, ::chmod(file.c_str(), 0600));
        const std::string told = WithFailingLook(Root(), "cfg_zav.xml", look, [] {}, [&] {
            FileReplacement::ReplaceWhole(file, "new", {});
            return std::string();
        });
        struct stat info {};
        ASSERT_EQ(0, ::stat(file.c_str(), &info));
        EXPECT_EQ(0600u, info.st_mode & 07777) << told;
        EXPECT_EQ(told.empty() ? "new" : "old", ReadFile(file)) << told;
        if (!told.empty()) {
            EXPECT_NE(std::string::npos, told.find(file)) << told;
            EXPECT_NE(std::string::npos, told.find(kIoError)) << told;
        }
    }
}
