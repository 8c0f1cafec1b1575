// The files under the storage fields: the loader's block reader puts a record together across the end of a
// block and gives a record cut short by the file's end as far as it goes, and after a read that failed reads the
// file again, never the block it held before; the saver's writer keeps what a
// field writes in memory until it is flushed, writes over its own end where asked, and after a failed
// write keeps what reached the file and writes nothing more.
#include "StorageFixture.h"

#include "support/FileSizeLimit.h"

#include "datafiles/BlockFileReader.h"
#include "datafiles/BufferedFileWriter.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

class FieldFilesTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder.Root() + "data/" + name; }
    std::string Read(CBlockFileReader& reader, size_t count)
    {
        std::string bytes(count, '\0');
        bytes.resize(reader.Read(&bytes[0], count));
        return bytes;
    }

    chaintest::TempDataFolder folder;
};

}  // namespace

TEST_F(FieldFilesTest, ReaderPutsARecordTogetherAcrossBlocksAndCutsTheLastWhereTheFileEnds)
{
    // A head of 4 bytes, two records of 5 bytes and 3 bytes of a third, read through blocks of 4 bytes.
    storagetest::WriteFile(Path("records.dat"), "HEADAAAAABBBBBCCC");
    CBlockFileReader reader(Path("records.dat"), 4);
    reader.Seek(4);
    EXPECT_EQ("AAAAA", Read(reader, 5)) << "spans two blocks";
    std::string head(4, '\0');
    ASSERT_EQ(4u, reader.ReadAt(0, &head[0], 4));
    EXPECT_EQ("HEAD", head);
    EXPECT_EQ("BBBBB", Read(reader, 5)) << "a read apart from the block moves neither the block nor the position";
    EXPECT_EQ("CCC", Read(reader, 5)) << "the last record as far as the file goes";
    EXPECT_EQ("", Read(reader, 5));
    reader.Seek(6);
    EXPECT_EQ("AAABB", Read(reader, 5)) << "back to a place before the block";

    EXPECT_THROW(CBlockFileReader(Path("missing.dat")), Poco::FileNotFoundException);
}

// One read of the file fails (its descriptor is made a folder's for that read, as a bad sector fails one read): the
// reader raises it, and the next read of the same place reads the file, not the bytes of the block before, which
// would pass for the record's values.
TEST_F(FieldFilesTest, ReaderReadsTheFileAgainAfterAReadThatFailed)
{
    storagetest::WriteFile(Path("records.dat"), "HEADAAAABBBBCC");
    const int descriptor = ::open(Path("records.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    CBlockFileReader reader(CFileDescriptor(descriptor), Path("records.dat"), 4);
    reader.Seek(4);
    EXPECT_EQ("AAAA", Read(reader, 4));

    const auto replaceDescriptor = [descriptor](int other) {
        ASSERT_GE(other, 0);
        ASSERT_EQ(descriptor, ::dup2(other, descriptor));
        ::close(other);
    };
    replaceDescriptor(::open(folder.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_THROW(Read(reader, 4), Poco::ReadFileException);
    const int again = ::open(Path("records.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(8, ::lseek(again, 8, SEEK_SET));
    replaceDescriptor(again);
    EXPECT_EQ("BBBB", Read(reader, 4)) << "the record after the failed read";
    reader.Seek(4);
    EXPECT_EQ("AAAA", Read(reader, 4));
}

TEST_F(FieldFilesTest, WriterHandsItsBytesToTheFileAtAFlushOrOnceTheyGrowLarge)
{
    CBufferedFileWriter writer(Path("records.dat"));
    writer.Write(std::string("HEAD"));
    writer.Write(std::string("AAAAA"));
    EXPECT_EQ(0u, storagetest::ReadFile(Path("records.dat")).size()) << "gathered, not yet written";
    EXPECT_EQ(9, writer.GetLength());
    ASSERT_TRUE(writer.Flush());
    EXPECT_EQ("HEADAAAAA", storagetest::ReadFile(Path("records.dat")));

    writer.Write(std::string(CBufferedFileWriter::kGatherLimitBytes, 'B'));
    EXPECT_EQ(9 + CBufferedFileWriter::kGatherLimitBytes, storagetest::ReadFile(Path("records.dat")).size())
        << "a large gathering is written without waiting for the flush";
    EXPECT_TRUE(writer.Close());
}

TEST_F(FieldFilesTest, WriterWritesOverItsOwnEndWhereItIsMovedBack)
{
    // As the event list does: each event goes over the closing lines, which follow it again.
    CBufferedFileWriter writer(Path("events.xml"));
    writer.Write(std::string("<a/></list>"));
    ASSERT_TRUE(writer.Seek(4));
    EXPECT_EQ("<a/></list>", storagetest::ReadFile(Path("events.xml"))) << "moving hands the bytes over";
    writer.Write(std::string("<b/></list>"));
    ASSERT_TRUE(writer.Seek(8));
    EXPECT_EQ(8, writer.GetPosition());
    EXPECT_EQ(15, writer.GetLength());
    EXPECT_FALSE(writer.Seek(16)) << "beyond the end a seek would leave a gap";
    EXPECT_TRUE(writer.HasFailed());
}

TEST_F(FieldFilesTest, WriterThatFailedKeepsWhatReachedTheFileAndWritesNothingMore)
{
    // A file-size limit of two bytes: the write stops behind them, as on a full disk.
    const std::string path = Path("limited.dat");
    {
        const FileSizeLimit limit(2);
        ASSERT_TRUE(limit.IsSet());
        CBufferedFileWriter full(path);
        full.Write(std::string("AAAA"));
        EXPECT_FALSE(full.Flush());
        EXPECT_TRUE(full.HasFailed());
        full.Write(std::string("BBBB"));
        EXPECT_EQ(2, full.GetLength()) << "nothing is gathered after the failure";
        EXPECT_FALSE(full.Flush()) << "and every later flush says so";
        EXPECT_FALSE(full.Close());
    }
    EXPECT_EQ("AA", storagetest::ReadFile(path)) << "what reached the file stays";
}
