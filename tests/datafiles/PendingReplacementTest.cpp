// The commit mark of an interrupted replacement is trusted only as a commit writes it: at least one name of a
// file the folder stores, each ended by a line end. Anything else is a damaged set, whose names are not used.
#include "DatafilesTestSupport.h"
#include "datafiles/PendingReplacement.h"

#include "datafiles/FolderEntry.h"
#include "datafiles/RunFolder.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using datafilestest::ReadFile;
using datafilestest::WriteFile;

bool IsStoredFileName(const std::string& name)
{
    return name == "header.xml" || name == "Signal_ln.dat";
}

// The mark of the folder, read through the folder opened as a replay holds it.
CPendingReplacement ReadMarkOf(const std::string& folder)
{
    const CFileDescriptor parent(::open(FolderEntry::FolderOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const CRunFolder opened(parent, FolderEntry::NameOf(folder), folder);
    return CPendingReplacement::Read(opened, IsStoredFileName);
}

}  // namespace

TEST(PendingReplacementTest, OnlyAMarkAsACommitWritesItIsWhole)
{
    using State = CPendingReplacement::State;
    const struct {
        const char* legend;
        std::string mark;
        State state;
    } cases[] = {
        {"two names", "header.xml\nSignal_ln.dat\n", State::Whole},
        {"empty", "", State::Damaged},
        {"cut inside its last name", "header.xml\nSignal_ln.d", State::Damaged},
        {"cut before its last line end", "header.xml\nSignal_ln.dat", State::Damaged},
        {"an empty line", "header.xml\n\nSignal_ln.dat\n", State::Damaged},
        {"a file no rewrite stages", "header.xml\nnotes.txt\n", State::Damaged},
        {"a path out of the folder", "../header.xml\n", State::Damaged},
        {"a line end of another system", "header.xml\r\n", State::Damaged},
        {"what was written, which is nowhere now", "header.xml\t12 5 1.000000000\tstored\n", State::NotWhole},
        {"what was written, told amiss", "header.xml\t12 five 1.000000000\tstored\n", State::Damaged},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        Poco::TemporaryFile folder;
        folder.createDirectories();
        WriteFile(folder.path() + "/replace.pending", test.mark);
        const CPendingReplacement pending = ReadMarkOf(folder.path());
        EXPECT_EQ(test.state, pending.GetState()) << pending.GetDamage();
        if (test.state == State::Damaged) {
            EXPECT_NE(std::string::npos, pending.GetDamage().find(folder.path() + "/replace.pending"))
                << pending.GetDamage();
        }
    }
}

// A mark of the last version names the files alone: a gone staged file was renamed into place only where its
// stored file is kept beside it, or where no staged file is left at all; a staged entry other than a file is
// damage.
TEST(PendingReplacementTest, ANameOfTheLastVersionsMarkWhoseStagedFileIsGoneIsPlacedOnlyWhereThatIsShown)
{
    using State = CPendingReplacement::State;
    const struct {
        const char* legend;
        std::vector<const char*> entries;
        State state;
        std::set<std::string> stillStaged;
    } cases[] = {
        {"the renamed one's stored file kept", {"header.xml.tmp", "Signal_ln.dat.old.tmp"}, State::Whole, {"header.xml"}},
        {"nothing kept of the gone one", {"header.xml.tmp"}, State::NotWhole, {}},
        {"no staged file left", {"Signal_ln.dat.old.tmp"}, State::Whole, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        Poco::TemporaryFile folder;
        folder.createDirectories();
        WriteFile(folder.path() + "/replace.pending", "header.xml\nSignal_ln.dat\n");
        for (const char* entry : test.entries)
            WriteFile(folder.path() + "/" + entry, "a file");
        const CPendingReplacement pending = ReadMarkOf(folder.path());
        EXPECT_EQ(test.state, pending.GetState()) << pending.GetDamage();
        EXPECT_EQ(test.stillStaged, pending.GetNamesStillStaged());
    }

    Poco::TemporaryFile folder;
    folder.createDirectories();
    WriteFile(folder.path() + "/replace.pending", "header.xml\nSignal_ln.dat\n");
    WriteFile(folder.path() + "/header.xml.tmp", "the new header");
    Poco::File(folder.path() + "/Signal_ln.dat.tmp").createDirectory();
    const CPendingReplacement damaged = ReadMarkOf(folder.path());
    EXPECT_EQ(State::Damaged, damaged.GetState());
    EXPECT_NE(std::string::npos, damaged.GetDamage().find("Signal_ln.dat.tmp")) << damaged.GetDamage();
}

// A stored name that a directory took since the run was killed cannot take its staged file: the set could be
// completed only in part, so it is damage, naming the directory, and nothing is renamed.
TEST(PendingReplacementTest, ADirectoryUnderAStoredNameWhoseFileIsStillStagedIsDamage)
{
    Poco::TemporaryFile folder;
    folder.createDirectories();
    WriteFile(folder.path() + "/replace.pending", "header.xml\nSignal_ln.dat\n");
    WriteFile(folder.path() + "/header.xml.tmp", "the new header");
    WriteFile(folder.path() + "/Signal_ln.dat.tmp", "the new signal");
    Poco::File(folder.path() + "/Signal_ln.dat").createDirectory();
    const CPendingReplacement damaged = ReadMarkOf(folder.path());
    EXPECT_EQ(CPendingReplacement::State::Damaged, damaged.GetState());
    const std::string named = folder.path() + "/Signal_ln.dat, named by replace.pending, is a directory";
    EXPECT_NE(std::string::npos, damaged.GetDamage().find(named)) << damaged.GetDamage();
}

// Every number of a mark's line is read whole or not at all: one too large for its field (the largest a size
// or a time holds, plus one, or 19 digits beyond it), a sign, a blank, a nanosecond count of other than nine
// digits is damage of the mark, which names the field and its text, never a number read in part.
TEST(PendingReplacementTest, ANumberOfAMarkThatItsFieldCannotHoldIsDamageNamingIt)
{
    const struct {
        const char* identity;
        const char* named;
    } cases[] = {
        {"12 9999999999999999999 1.000000000", "size '9999999999999999999'"},
        {"12 9223372036854775808 1.000000000", "size '9223372036854775808'"},
        {"12 5 9223372036854775808.000000000", "time of change '9223372036854775808'"},
        {"12 5 99999999999999999999.000000000", "time of change '99999999999999999999'"},
        {"18446744073709551616 5 1.000000000", "inode '18446744073709551616'"},
        {"12 -5 1.000000000", "size '-5'"},
        {"12 +5 1.000000000", "size '+5'"},
        {"12 5 1.0000000001", "nanoseconds of its time of change '0000000001'"},
        {"12 5 1.00000000", "nanoseconds of its time of change '00000000'"},
        {"12  5 1.000000000", "size ''"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.identity);
        Poco::TemporaryFile folder;
        folder.createDirectories();
        WriteFile(folder.path() + "/replace.pending", std::string("header.xml\t") + test.identity + "\tstored\n");
        const CPendingReplacement pending = ReadMarkOf(folder.path());
        EXPECT_EQ(CPendingReplacement::State::Damaged, pending.GetState());
        EXPECT_NE(std::string::npos, pending.GetDamage().find(folder.path() + "/replace.pending is damaged"))
            << pending.GetDamage();
        EXPECT_NE(std::string::npos, pending.GetDamage().find(test.named)) << pending.GetDamage();
        EXPECT_NE(std::string::npos, pending.GetDamage().find("'header.xml'")) << pending.GetDamage();
    }
    // The largest numbers each field holds are read.
    Poco::TemporaryFile folder;
    folder.createDirectories();
    WriteFile(folder.path() + "/replace.pending",
              "header.xml\t18446744073709551615 9223372036854775807 9223372036854775807.999999999\tstored\n");
    EXPECT_EQ(CPendingReplacement::State::NotWhole, ReadMarkOf(folder.path()).GetState());
}
