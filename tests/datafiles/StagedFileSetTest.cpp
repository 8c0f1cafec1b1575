// A staged set puts in place only the files it wrote: a staged file swapped before the commit for a link to a
// file elsewhere, for a file of another process or given a second name fails the commit, names the file, and
// leaves every stored file as it was; a set whose files are its own takes the stored files' places and leaves
// nothing beside them. Settling a folder whose put back was stopped puts the kept stored files back.
#include "datafiles/StagedFileSet.h"

#include "datafiles/FolderEntry.h"
#include "datafiles/RunFolder.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Files = std::map<std::string, std::string>;

bool IsStoredFileName(const std::string& name)
{
    return name == "header.xml" || name == "Signal_ln.dat" || name == "events.xml";
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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

// The failure and every failure nested in it, as the core tells them.
std::string Told(const Poco::Exception& failure)
{
    std::string text = failure.message();
    for (const Poco::Exception* inner = failure.nested(); inner != nullptr; inner = inner->nested())
        text += " - " + inner->message();
    return text;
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
