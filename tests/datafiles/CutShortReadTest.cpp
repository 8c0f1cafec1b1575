// A stored file whose reads end before the size it had when it was opened: a disk or network share that gives
// half the bytes asked for and then none (FailingRead, linked into this test), or another process that cuts the
// file while it is read. Every reader of a stored file takes that for a read that failed, naming the file and how
// far its reads came, and never for the file's end: the half would pass for the whole (an archive's entry whose
// checksum agrees with what was read).
#include "DatafilesTestSupport.h"
#include "datafiles/BlockFileReader.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileDescriptorStream.h"

#include <Poco/Exception.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using datafilestest::Told;
using datafilestest::WriteFile;

// A stored file of a short run's size, which one read takes whole.
const std::size_t kStoredBytes = 8280;

// The words of reads of the file that ended after half its bytes.
std::string EndedAtHalf(const std::string& path)
{
    return DataFile::EndedEarly(path, kStoredBytes / 2, kStoredBytes);
}

// A reader of a stored file, opened on the path: the read of all the file holds, returning the bytes read.
using Reader = std::function<std::function<std::string()>(const std::string& path)>;

const struct {
    const char* legend;
    // Whether the reader holds the file open before its read (a whole file's read opens it at its read).
    bool holdsItOpen;
    Reader open;
} kReaders[] = {
    {"a whole file's read (header.xml, events.xml, Notes.txt)", false,
     [](const std::string& path) { return [path] { return DataFile::ReadWhole(path); }; }},
    {"a loader's records", true,
     [](const std::string& path) {
         auto reader = std::make_shared<CBlockFileReader>(path);
         return [reader] {
             std::string bytes(kStoredBytes, '\0');
             bytes.resize(reader->Read(&bytes[0], bytes.size()));
             return bytes;
         };
     }},
    {"an archive's copy of the file (a stream)", true,
     [](const std::string& path) {
         auto stream = std::make_shared<CDataFileInputStream>(path);
         return [stream] {
             std::string bytes;
             Poco::StreamCopier::copyToString(*stream, bytes);
             return bytes;
         };
     }},
};

class CutShortReadTest : public ::testing::Test {
protected:
    CutShortReadTest() { m_root.createDirectories(); }

    const std::string& Root() const { return m_root.path(); }
    // A stored file of its own for each try.
    std::string NewStoredFile()
    {
        const std::string path = Root() + "/Signal_ln_" + std::to_string(++m_files) + ".dat";
        WriteFile(path, std::string(kStoredBytes, 's'));
        return path;
    }

private:
    Poco::TemporaryFile m_root;
    int m_files = 0;
};

}  // namespace

// The first read of the file gives half its bytes, and the next none.
TEST_F(CutShortReadTest, ADiskThatGivesHalfTheBytesAndThenNoneFailsEveryReader)
{
    for (const auto& reader : kReaders) {
        SCOPED_TRACE(reader.legend);
        const std::string path = NewStoredFile();
        const std::string name = path.substr(path.rfind('/') + 1);
        const std::string told = datafilestest::WithFailingCall(
            Root(), name, "short", 1, [] {}, [&] { return std::to_string(reader.open(path)().size()) + " bytes read"; });
        EXPECT_EQ("raised: " + EndedAtHalf(path), told);
    }
}

// Another process cuts the file to half its size after it was opened, before it is read: a reader of an open file
// reads to the size the file had at its open.
TEST_F(CutShortReadTest, AFileCutAfterItsOpenFailsTheReaderThatHoldsItOpen)
{
    for (const auto& reader : kReaders) {
        if (!reader.holdsItOpen)
            continue;
        SCOPED_TRACE(reader.legend);
        const std::string path = NewStoredFile();
        const std::function<std::string()> read = reader.open(path);
        ASSERT_EQ(0, ::truncate(path.c_str(), kStoredBytes / 2));
        std::string told;
        try {
            told = std::to_string(read().size()) + " bytes read";
        } catch (const Poco::Exception& e) {
            told = Told(e);
        }
        EXPECT_EQ(EndedAtHalf(path), told);
    }
}
