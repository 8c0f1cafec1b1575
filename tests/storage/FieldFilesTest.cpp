// The files under the storage fields: the loader's block reader puts a record together across the end of a
// block and gives a record cut short by the file's end as far as it goes.
#include "StorageFixture.h"

#include "storage/fields/BlockFileReader.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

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
