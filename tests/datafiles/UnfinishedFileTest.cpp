// A file that is found under its name only once whole: written under a name that says it is unfinished, which a
// starting core removes where its writer ended, never while a writer still holds it.
#include "datafiles/DataFile.h"
#include "datafiles/UnfinishedFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

class UnfinishedFileTest : public ::testing::Test {
protected:
    UnfinishedFileTest() : m_root(Poco::TemporaryFile::tempName())
    {
        Poco::File(m_root).createDirectories();
        m_folder = CFileDescriptor(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ~UnfinishedFileTest() override { Poco::File(m_root).remove(true); }

    std::string In(const std::string& name) const { return m_root + "/" + name; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        Poco::File(m_root).list(names);
        std::sort(names.begin(), names.end());
        return names;
    }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    static void WriteThrough(const CUnfinishedFile& file, const std::string& bytes)
    {
        CFileDescriptor writer = file.Writer();
        DataFile::WriteAndClose(writer, bytes, false, file.UnfinishedPath());
    }

    std::string m_root;
    CFileDescriptor m_folder;
};

}  // namespace

TEST_F(UnfinishedFileTest, TheFileTakesItsNameOnlyWhenFinished)
{
    Write(In("a.zip"), "the archive before");
    {
        CUnfinishedFile file(m_folder, "a.zip", In("a.zip"));
        WriteThrough(file, "the archive after");
        EXPECT_EQ("the archive before", Read(In("a.zip")));
        EXPECT_EQ(In("a.zip") + CUnfinishedFile::kMark, file.UnfinishedPath());
        file.Finish();
    }
    EXPECT_EQ("the archive after", Read(In("a.zip")));
    EXPECT_EQ(std::vector<std::string>{"a.zip"}, Names());
}

TEST_F(UnfinishedFileTest, AFileNotFinishedIsRemovedAndTheNameKeepsWhatItHeld)
{
    Write(In("a.zip"), "the archive before");
    {
        CUnfinishedFile file(m_folder, "a.zip", In("a.zip"));
        WriteThrough(file, "a part");
    }
    EXPECT_EQ("the archive before", Read(In("a.zip")));
    EXPECT_EQ(std::vector<std::string>{"a.zip"}, Names());
}

TEST_F(UnfinishedFileTest, ANameThatNoFileCanTakeIsRefusedBeforeAnythingIsWritten)
{
    Poco::File(In("a.zip")).createDirectories();
    EXPECT_THROW(CUnfinishedFile(m_folder, "a.zip", In("a.zip")), Poco::CreateFileException);
    EXPECT_EQ(std::vector<std::string>{"a.zip"}, Names());
}

// What a process left when it ended is removed; what a writer holds stays, also for a writer of its own name, and so
// does a file whose name no writer of the kind makes, unfinished as it may be called.
TEST_F(UnfinishedFileTest, ALeftoverIsRemovedAndAFileBeingWrittenIsLeftToItsWriter)
{
    const auto isZip = [](const std::string& name) {
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
    };
    Write(In("old.zip.unfinished"), "left by a core that was killed");
    Write(In("notes.txt"), "no unfinished file");
    Write(In("notes.txt.unfinished"), "the operator's");
    CUnfinishedFile written(m_folder, "b.zip", In("b.zip"));
    WriteThrough(written, "being written");

    const CUnfinishedFile::S_Left left = CUnfinishedFile::RemoveLeftIn(m_folder, m_root, isZip);
    EXPECT_EQ(std::vector<std::string>{In("old.zip.unfinished")}, left.removed);
    EXPECT_TRUE(left.failures.empty());
    EXPECT_EQ((std::vector<std::string>{"b.zip.unfinished", "notes.txt", "notes.txt.unfinished"}), Names());
    EXPECT_THROW(CUnfinishedFile(m_folder, "b.zip", In("b.zip")), Poco::CreateFileException);

    written.Finish();
    EXPECT_EQ("being written", Read(In("b.zip")));
    EXPECT_EQ((std::vector<std::string>{"b.zip", "notes.txt", "notes.txt.unfinished"}), Names());
}

// A leftover under the name of the file to write is no obstacle: it is taken for what it is.
TEST_F(UnfinishedFileTest, ALeftoverUnderTheUnfinishedNameGivesWay)
{
    Write(In("a.zip.unfinished"), "left by a core that was killed");
    CUnfinishedFile file(m_folder, "a.zip", In("a.zip"));
    WriteThrough(file, "whole");
    file.Finish();
    EXPECT_EQ("whole", Read(In("a.zip")));
    EXPECT_EQ(std::vector<std::string>{"a.zip"}, Names());
}
