// A staged set puts in place only the files it wrote: a staged file swapped before the commit for a link to a
// file elsewhere, for a file of another process or given a second name fails the commit, names the file, and
// leaves every stored file as it was; a set whose files are its own takes the stored files' places and leaves
// nothing beside them. Settling a folder whose put back was stopped puts the kept stored files back. A set
// placed by a process killed at any of its renames and removals, its staged files then removed or swapped, is
// settled to one whole set: completed where every name shows the set's file, else every stored file put back.
#include "DatafilesTestSupport.h"
#include "datafiles/StagedFileSet.h"

#include "core/LogCapture.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/RunFolder.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <csignal>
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
#include <vector>

namespace {

using datafilestest::ReadFile;
using datafilestest::Told;
using datafilestest::WriteFile;

using Files = std::map<std::string, std::string>;

bool IsStoredFileName(const std::string& name)
{
    return name == "header.xml" || name == "Signal_ln.dat" || name == "events.xml" || name == "Signal_km.dat";
}

// Every entry of the folder: a file's content, a link as "-> target".
Files Entries(const std::string& folder)
{
    Files entries;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        char target[4096] = {};
        const ssize_t length = ::readlink(it.path().toString().c_str(), target, sizeof target - 1);
        entries[it.name()] = length > 0 ? "-> " + std::string(target) : ReadFile(it.path().toString());
    }
    return entries;
}

nlink_t NamesOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(0, ::stat(path.c_str(), &status)) << path;
    return status.st_nlink;
}

std::shared_ptr<const CRunFolder> Opened(const std::string& folder)
{
    const CFileDescriptor parent(::open(FolderEntry::FolderOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return std::make_shared<const CRunFolder>(parent, FolderEntry::NameOf(folder), folder);
}

// A measurement folder with its stored files, and a file outside it.
class StagedFileSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root.createDirectories();
        Poco::File(Folder()).createDirectories();
        WriteFile(Folder() + "/header.xml", "old header");
        WriteFile(Folder() + "/Signal_ln.dat", "old signal");
        WriteFile(Outside(), "outside");
    }

    std::string Folder() const { return m_root.path() + "/measurement"; }
    std::string Outside() const { return m_root.path() + "/outside"; }

    Poco::Logger& m_logger = Poco::Logger::get("StagedFileSetTest");

private:
    Poco::TemporaryFile m_root;
};

}  // namespace

TEST_F(StagedFileSetTest, AStagedFileThatIsNotTheOneWrittenFailsTheCommitAndTheStoredFilesStay)
{
    const std::string staged = Folder() + "/Signal_ln.dat.tmp";
    const struct {
        const char* legend;
        std::function<void()> swap;
        const char* stated;
    } swaps[] = {
        {"a hard link to a file outside",
         [&] {
             ::unlink(staged.c_str());
             ASSERT_EQ(0, ::link(Outside().c_str(), staged.c_str()));
         },
         "it is another file, which has 2 names"},
        {"a symbolic link to a file outside",
         [&] {
             ::unlink(staged.c_str());
             ASSERT_EQ(0, ::symlink(Outside().c_str(), staged.c_str()));
         },
         "it is a symbolic link"},
        {"a file of another process",
         [&] {
             ::unlink(staged.c_str());
             WriteFile(staged, "planted");
         },
         "it is another file"},
        {"the written file given a second name outside",
         [&] { ASSERT_EQ(0, ::link(staged.c_str(), (Outside() + ".second").c_str())); },
         "it has 2 names"},
        {"nothing", [&] { ::unlink(staged.c_str()); }, "nothing is under its name"},
    };
    const Files before = Entries(Folder());
    for (const auto& test : swaps) {
        SCOPED_TRACE(test.legend);
        CStagedFileSet set;
        set.Hold(Opened(Folder()));
        set.WriteNew("header.xml", "new header");
        set.WriteNew("Signal_ln.dat", "new signal");
        test.swap();
        try {
            set.Commit(m_logger);
            ADD_FAILURE() << "the commit put the set in place";
        } catch (const Poco::WriteFileException& e) {
            EXPECT_NE(std::string::npos, Told(e).find(staged + " is not the file the replay wrote: " + test.stated))
                << Told(e);
            EXPECT_NE(std::string::npos, Told(e).find("stay as they were")) << Told(e);
        }
        EXPECT_EQ(0u, set.GetCommitCount());
        EXPECT_EQ(before, Entries(Folder()));
        EXPECT_EQ("outside", ReadFile(Outside()));
        EXPECT_EQ(1u, NamesOf(Outside()));
        ::unlink((Outside() + ".second").c_str());
    }
}

TEST_F(StagedFileSetTest, ACommitPutsTheWrittenFilesInPlaceAloneAndLeavesNothingBeside)
{
    CStagedFileSet set;
    set.Hold(Opened(Folder()));
    set.WriteNew("header.xml", "new header");
    set.WriteNew("events.xml", "new events");
    {
        CFileDescriptor signal = set.CreateNew("Signal_ln.dat");
        ASSERT_EQ(10, ::write(signal.Get(), "new signal", 10));
    }
    set.Commit(m_logger);
    EXPECT_EQ(1u, set.GetCommitCount());
    EXPECT_EQ((Files{{"header.xml", "new header"}, {"Signal_ln.dat", "new signal"}, {"events.xml", "new events"}}),
              Entries(Folder()));
    for (const char* name : {"header.xml", "Signal_ln.dat", "events.xml"})
        EXPECT_EQ(1u, NamesOf(Folder() + "/" + name)) << name;
}

TEST_F(StagedFileSetTest, SettlingPutsBackTheStoredFilesKeptByAPutBackThatWasStopped)
{
    // A put back stopped after the mark went: header.xml is the new file, its stored one kept beside it; the
    // kept name of Signal_ln.dat is a link that no run made.
    WriteFile(Folder() + "/header.xml", "new header");
    WriteFile(Folder() + "/header.xml.old.tmp", "old header");
    ASSERT_EQ(0, ::symlink(Outside().c_str(), (Folder() + "/Signal_ln.dat.old.tmp").c_str()));
    WriteFile(Folder() + "/events.xml.tmp", "new events");
    CStagedFileSet::Settle(*Opened(Folder()), IsStoredFileName, m_logger);
    EXPECT_EQ((Files{{"header.xml", "old header"}, {"Signal_ln.dat", "old signal"}}), Entries(Folder()));

    // With the mark on disk the set is completed, and what was kept is stale.
    WriteFile(Folder() + "/header.xml.tmp", "new header");
    WriteFile(Folder() + "/header.xml.old.tmp", "old header");
    WriteFile(Folder() + "/replace.pending", "header.xml\n");
    CStagedFileSet::Settle(*Opened(Folder()), IsStoredFileName, m_logger);
    EXPECT_EQ((Files{{"header.xml", "new header"}, {"Signal_ln.dat", "old signal"}}), Entries(Folder()));
}

namespace {

// What each stored name holds in the old set and in the new one ("" for no file): the new set adds a file.
const Files kOldSet = {{"Signal_km.dat", ""}, {"Signal_ln.dat", "old signal"}, {"events.xml", "old events"},
                       {"header.xml", "old header"}};
const Files kNewSet = {{"Signal_km.dat", "new km"}, {"Signal_ln.dat", "new signal"}, {"events.xml", "new events"},
                       {"header.xml", "new header"}};

// What a folder serves of each stored name, read as an open reads it after the settle.
Files Served(const std::string& folder, const CStoredFolderView& view)
{
    Files served;
    for (const auto& file : kOldSet) {
        try {
            served[file.first] = view.ReadWhole(folder, file.first);
        } catch (const Poco::Exception&) {
            served[file.first] = "";
        }
    }
    return served;
}

// Whether a process that commits the new set in the folder, with the environment given, was killed at its
// call-th rename or unlink in the folder (KillAtFileCall, linked into this test); false when the commit ran to
// its end.
bool CommittedAndKilledAt(const std::string& folder, int call, const Files& environment)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            CStagedFileSet set;
            set.Hold(Opened(folder));
            for (const auto& file : kNewSet)
                set.WriteNew(file.first, file.second);
            for (const auto& variable : environment)
                ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
            ::setenv("TVK_TEST_KILL_UNDER", (folder + "/").c_str(), 1);
            ::setenv("TVK_TEST_KILL_AT_CALL", std::to_string(call).c_str(), 1);
            set.Commit(Poco::Logger::get("StagedFileSetTest"));
        } catch (const Poco::Exception&) {
            // A commit that puts back the stored files raises.
        }
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(child, ::waitpid(child, &status, 0));
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

namespace {

// The folder replaced by a copy of it, as cp copies it (every file under another inode; with its times kept
// or not), hard links among its files kept as such.
void ReplaceByCopy(const std::string& folder, const std::string& how)
{
    const std::string copy = folder + ".copy";
    ASSERT_EQ(0, std::system(("cp " + how + " '" + folder + "' '" + copy + "' && rm -r '" + folder + "' && mv '" +
                              copy + "' '" + folder + "'")
                                 .c_str()));
}

bool Exists(const std::string& path)
{
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0;
}

}  // namespace

TEST_F(StagedFileSetTest, ASettleAfterAKillAtAnyStepOfAPlacementLeavesOneWholeSet)
{
    const std::string outside = Outside();
    // The last staged file of the set, where it is still staged, removed and put in its place as given.
    const auto replaceStaged = [&](const std::function<void(const std::string&)>& by) {
        return [&, by](const std::string& folder) {
            const std::string staged = folder + "/header.xml.tmp";
            if (::unlink(staged.c_str()) != 0)
                return false;
            by(staged);
            return true;
        };
    };
    // Whether a settle completes the set, given how far the placement came (its mark written; every name
    // placed, the mark renamed for it) and whether the change after the kill changed anything.
    using Completes = std::function<bool(bool marked, bool placed, bool changed)>;
    const Completes onceMarked = [](bool marked, bool, bool) { return marked; };
    const Completes onceMarkedUnchanged = [](bool marked, bool, bool changed) { return marked && !changed; };
    const Completes oncePlaced = [](bool, bool placed, bool) { return placed; };
    const struct {
        const char* legend;
        bool swappedInPlacement;  // whether a staged file is swapped for a hard link to the file outside as the
                                  // placement's first rename is made, so that the commit puts the set back
        // What became of the folder after the kill; false where it could not (nothing is staged any longer).
        std::function<bool(const std::string& folder)> afterKill;
        Completes completes;
        // Whether a file the set added is read as found where the earlier set is: a damaged mark does not show
        // which file the set added.
        bool addedFileAsFound = false;
    } cases[] = {
        {"nothing changed after the kill", false, nullptr, onceMarked},
        {"a staged file removed after the kill", false, replaceStaged([](const std::string&) {}),
         onceMarkedUnchanged},
        {"a staged file swapped for a hard link to a file outside after the kill", false,
         replaceStaged([&](const std::string& staged) { ASSERT_EQ(0, ::link(outside.c_str(), staged.c_str())); }),
         onceMarkedUnchanged},
        {"a staged file swapped for a symbolic link after the kill", false,
         replaceStaged([&](const std::string& staged) { ASSERT_EQ(0, ::symlink(outside.c_str(), staged.c_str())); }),
         onceMarkedUnchanged},
        {"a staged file swapped for a FIFO after the kill", false,
         replaceStaged([](const std::string& staged) { ASSERT_EQ(0, ::mkfifo(staged.c_str(), 0600)); }),
         onceMarkedUnchanged},
        {"killed while it put back a set whose staged file became a hard link to a file outside", true, nullptr,
         [](bool, bool, bool) { return false; }},
        // A copy gives every file another inode; one with the files' times shows each the file written.
        {"the folder copied with its times (cp -a) after the kill", false,
         [](const std::string& folder) {
             ReplaceByCopy(folder, "-a");
             return true;
         },
         onceMarked},
        // Without the times nothing shows a file written: the set is put back, unless every name was placed.
        {"the folder copied without its times (cp -r) after the kill", false,
         [](const std::string& folder) {
             ReplaceByCopy(folder, "-r");
             return true;
         },
         oncePlaced},
        // The last version removed the kept files under the mark of its placement; copied, a folder it left
        // then shows each name placed by its times.
        {"the last version's mark, copied with its times (cp -a) after the kill", false,
         [](const std::string& folder) {
             if (Exists(folder + "/replace.placed"))
                 ::rename((folder + "/replace.placed").c_str(), (folder + "/replace.pending").c_str());
             ReplaceByCopy(folder, "-a");
             return true;
         },
         onceMarked},
        // An edited mark cannot be trusted: the earlier set is read, and nothing changes, until every name
        // is placed; then the mark's content is not needed.
        {"the mark edited after the kill", false,
         [](const std::string& folder) {
             for (const char* mark : {"/replace.pending", "/replace.placed"}) {
                 std::string text = ReadFile(folder + mark);
                 if (!text.empty())
                     WriteFile(folder + mark, text.replace(text.find('\t') + 1, 1, "99999999999999999999"));
             }
             return true;
         },
         oncePlaced, true},
        {"the mark cut after the kill", false,
         [](const std::string& folder) {
             for (const char* mark : {"/replace.pending", "/replace.placed"})
                 if (Exists(folder + mark))
                     ::truncate((folder + mark).c_str(), 7);
             return true;
         },
         oncePlaced, true},
    };
    struct stat outsideFile {};
    ASSERT_EQ(0, ::stat(outside.c_str(), &outsideFile));
    int copy = 0;
    int placedKills = 0;
    for (const auto& test : cases) {
        bool killed = true;
        for (int call = 1; killed; ++call) {
            const std::string folder = Folder() + "_" + std::to_string(++copy);
            Poco::File(folder).createDirectories();
            for (const auto& file : kOldSet)
                if (!file.second.empty())
                    WriteFile(folder + "/" + file.first, file.second);
            Files swap;
            if (test.swappedInPlacement)
                swap = {{"TVK_TEST_LINK_AT_CALL", "2"},
                        {"TVK_TEST_LINK_NAME", folder + "/events.xml.tmp"},
                        {"TVK_TEST_LINK_TARGET", outside}};
            killed = CommittedAndKilledAt(folder, call, swap);
            SCOPED_TRACE(std::string(test.legend) + ", killed at call " + std::to_string(call) +
                         (killed ? "" : " (ran to its end)"));
            const bool placed = Exists(folder + "/replace.placed");
            const bool marked = Exists(folder + "/replace.pending") || placed;
            placedKills += placed ? 1 : 0;
            const bool changed = killed && test.afterKill && test.afterKill(folder);

            for (int settle = 1; settle <= 2; ++settle) {
                const CStoredFolderView view = CStagedFileSet::Settle(*Opened(folder), IsStoredFileName, m_logger);
                const Files served = Served(folder, view);
                // A set swapped during its placement is never put in place.
                const bool completed =
                    !test.swappedInPlacement && (!killed || test.completes(marked, placed, changed));
                Files expected = completed ? kNewSet : kOldSet;
                if (!completed && test.addedFileAsFound && served.at("Signal_km.dat") == kNewSet.at("Signal_km.dat"))
                    expected["Signal_km.dat"] = kNewSet.at("Signal_km.dat");
                EXPECT_EQ(expected, served) << "settle " << settle;
                // What the operator is told is what is served.
                if (view.GetSet() != CStoredFolderView::Set::AsStored) {
                    EXPECT_EQ(completed ? CStoredFolderView::Set::New : CStoredFolderView::Set::Old, view.GetSet())
                        << "settle " << settle;
                }
                for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
                    struct stat entry {};
                    ASSERT_EQ(0, ::lstat(it.path().toString().c_str(), &entry));
                    EXPECT_FALSE(entry.st_ino == outsideFile.st_ino && kOldSet.count(it.name()) != 0)
                        << it.name() << " is the file outside";
                    if (view.IsSettled()) {
                        EXPECT_EQ(std::string::npos, it.name().find(".tmp")) << it.name() << " is left";
                        EXPECT_EQ(std::string::npos, it.name().find("replace.")) << it.name() << " is left";
                    }
                }
            }
            EXPECT_EQ("outside", ReadFile(outside));
        }
        EXPECT_GE(copy, 5) << "the placement made too few calls to be a set";
    }
    EXPECT_GT(placedKills, 0) << "no kill came while the kept files went";
}

// A folder that the last version left in the middle of a placement holds a mark of names alone: the set is
// completed where the stored files of the names renamed are kept beside them, and put back where a staged
// file is gone without that.
TEST_F(StagedFileSetTest, AFolderLeftByTheLastVersionsPlacementSettlesToOneWholeSet)
{
    const Files oldFiles = {{"Signal_ln.dat", "old signal"}, {"events.xml", "old events"}, {"header.xml", "old header"}};
    const Files newFiles = {{"Signal_ln.dat", "new signal"}, {"events.xml", "new events"}, {"header.xml", "new header"}};
    const struct {
        const char* legend;
        Files left;  // the entries beside the mark
        const Files& settled;
    } cases[] = {
        {"two files placed",
         {{"Signal_ln.dat", "new signal"}, {"Signal_ln.dat.old.tmp", "old signal"}, {"events.xml", "new events"},
          {"events.xml.old.tmp", "old events"}, {"header.xml", "old header"}, {"header.xml.tmp", "new header"}},
         newFiles},
        {"two files placed, the last staged file removed since",
         {{"Signal_ln.dat", "new signal"}, {"Signal_ln.dat.old.tmp", "old signal"}, {"events.xml", "new events"},
          {"events.xml.old.tmp", "old events"}, {"header.xml", "old header"}},
         oldFiles},
        {"every file placed, one kept file removed",
         {{"Signal_ln.dat", "new signal"}, {"events.xml", "new events"}, {"header.xml", "new header"},
          {"header.xml.old.tmp", "old header"}},
         newFiles},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        for (Poco::DirectoryIterator it(Folder()), end; it != end; ++it)
            Poco::File(it.path()).remove();
        for (const auto& entry : test.left)
            WriteFile(Folder() + "/" + entry.first, entry.second);
        WriteFile(Folder() + "/replace.pending", "Signal_ln.dat\nevents.xml\nheader.xml\n");
        CStagedFileSet::Settle(*Opened(Folder()), IsStoredFileName, m_logger);
        EXPECT_EQ(test.settled, Entries(Folder()));
    }
}

// A set that could make none of its files (read-only storage) abandons nothing: no name it did not make is
// removed or told about.
TEST_F(StagedFileSetTest, AnAbandonRemovesOnlyTheFilesTheSetMade)
{
    Poco::File(Folder() + "/header.xml.tmp").createDirectory();
    CLogCapture log("StagedFileSetTest.Abandon");
    CStagedFileSet set;
    set.Hold(Opened(Folder()));
    EXPECT_THROW(set.WriteNew("header.xml", "new header"), Poco::Exception);
    set.Abandon(*log.Logger());
    EXPECT_EQ(std::vector<std::string>{}, log.Lines());
    EXPECT_TRUE(Poco::File(Folder() + "/header.xml.tmp").isDirectory());
}
