// A name in a data folder is used only as the file the core expects. Each way the core reads, writes,
// replaces or removes a file is met with what a user or another process may put under the name instead: a
// symbolic link and a hard link to a file outside, a FIFO, a directory. Reads are refused without blocking,
// writes never reach a file outside, replacements keep a link inside the data folder and the old file's mode.
#include "datafiles/DataFile.h"
#include "datafiles/FileDescriptorStream.h"
#include "datafiles/FileReplacement.h"
#include "datafiles/FolderIdentity.h"
#include "datafiles/FolderRemoval.h"
#include "datafiles/FreshFolder.h"
#include "datafiles/ReachedFolder.h"
#include "datafiles/RunFolder.h"
#include "datafiles/StoredFolderView.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A data folder and, beside it, a decoy folder whose file must never change.
class DataFileTest : public ::testing::Test {
protected:
    DataFileTest() : m_base(Poco::TemporaryFile::tempName())
    {
        Poco::File(Root()).createDirectories();
        Poco::File(m_base + "/decoy").createDirectories();
        Write(Decoy(), "decoy");
    }
    ~DataFileTest() override { Poco::File(m_base).remove(true); }

    std::string Root() const { return m_base + "/data"; }
    std::string Decoy() const { return m_base + "/decoy/victim"; }
    std::string In(const std::string& name) const { return Root() + "/" + name; }

    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // What the test puts under a name before the core uses it.
    enum class Planted { Nothing, RegularFile, SymbolicLinkOut, HardLinkOut, Fifo, Directory };
    void Plant(const std::string& path, Planted what) const
    {
        switch (what) {
        case Planted::Nothing: break;
        case Planted::RegularFile: Write(path, "old"); break;
        case Planted::SymbolicLinkOut: ASSERT_EQ(0, ::symlink(Decoy().c_str(), path.c_str())); break;
        case Planted::HardLinkOut: ASSERT_EQ(0, ::link(Decoy().c_str(), path.c_str())); break;
        case Planted::Fifo: ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); break;
        case Planted::Directory: Poco::File(path).createDirectories(); break;
        }
    }

    // The staged files of replacements of the file that are left in its folder, by name.
    static std::string StagedLeft(const std::string& replaced)
    {
        const std::string folder = Poco::Path(replaced).parent().toString();
        std::vector<std::string> names;
        Poco::File(folder).list(names);
        std::string left;
        for (const std::string& name : names)
            if (FileReplacement::IsStagedPathOf(folder + name, replaced))
                left += name + " ";
        return left;
    }

    static std::string MessageOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Poco::Exception& e) {
            return e.displayText();
        }
        return "";
    }

private:
    std::string m_base;
};

const struct {
    const char* legend;
    int planted;  // DataFileTest::Planted
    const char* refusal;  // empty: served
} kPlantedUnderAName[] = {
    {"nothing", 0, ""},
    {"a file", 1, ""},
    {"a symbolic link to a file outside", 2, ""},
    {"a hard link to a file outside", 3, ""},
    {"a FIFO", 4, "is a FIFO"},
    {"a directory", 5, "is a directory"},
};

}  // namespace

TEST_F(DataFileTest, ReadingServesFilesAndRefusesTheRestWithoutBlocking)
{
    for (const auto& row : kPlantedUnderAName) {
        SCOPED_TRACE(row.legend);
        const std::string path = In(std::string("read") + std::to_string(row.planted));
        Plant(path, static_cast<Planted>(row.planted));
        const std::string refusal = MessageOf([&] { DataFile::ReadWhole(path); });
        if (row.planted == 0) {
            EXPECT_NE(std::string::npos, refusal.find("not found")) << refusal;
        } else if (*row.refusal == '\0') {
            EXPECT_EQ("", refusal);
        } else {
            EXPECT_NE(std::string::npos, refusal.find(path + " " + row.refusal)) << refusal;
        }
    }
}

// A stored folder read through the folder held: each name is served or refused as a read by its path would
// (a user's link inside the folder followed), and what the path leads to since (the folder swapped for a
// look-alike) is never read.
TEST_F(DataFileTest, AStoredFolderIsReadThroughTheFolderHeldAsItsPathsWouldServeIt)
{
    Poco::File(In("m")).createDirectories();
    for (const auto& row : kPlantedUnderAName)
        Plant(In("m/read") + std::to_string(row.planted), static_cast<Planted>(row.planted));
    const CFileDescriptor data(DataFile::OpenAtRetrying(AT_FDCWD, Root(), O_RDONLY | O_DIRECTORY));
    CStoredFolderView view;
    view.ReadThrough(std::make_shared<const CRunFolder>(data, "m", In("m")));
    ASSERT_EQ(0, ::rename(In("m").c_str(), In("m.aside").c_str()));
    Poco::File(In("m")).createDirectories();
    for (const auto& row : kPlantedUnderAName)
        Write(In("m/read") + std::to_string(row.planted), "look-alike");

    for (const auto& row : kPlantedUnderAName) {
        SCOPED_TRACE(row.legend);
        const std::string name = std::string("read") + std::to_string(row.planted);
        std::string read;
        const std::string refusal = MessageOf([&] { read = view.ReadWhole(In("m"), name); });
        if (row.planted == 0) {
            EXPECT_NE(std::string::npos, refusal.find("not found")) << refusal;
        } else if (*row.refusal == '\0') {
            EXPECT_EQ("", refusal);
            EXPECT_EQ(row.planted == 1 ? "old" : "decoy", read);
        } else {
            EXPECT_NE(std::string::npos, refusal.find(In("m/") + name + " " + row.refusal)) << refusal;
        }
    }
    // Once the folder is let go, its files are read by their paths again.
    view.LetGoOfFolder();
    EXPECT_EQ("look-alike", view.ReadWhole(In("m"), "read1"));
}

TEST_F(DataFileTest, AWrittenFileIsMadeNewAndNeverWrittenThroughAName)
{
    for (const auto& row : kPlantedUnderAName) {
        SCOPED_TRACE(row.legend);
        const std::string path = In(std::string("write") + std::to_string(row.planted));
        Plant(path, static_cast<Planted>(row.planted));
        const std::string refusal = MessageOf([&] { DataFile::WriteNew(path, "new"); });
        EXPECT_EQ("decoy", Read(Decoy()));
        if (*row.refusal == '\0') {
            EXPECT_EQ("", refusal);
            struct stat info {};
            ASSERT_EQ(0, ::lstat(path.c_str(), &info));
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(1u, info.st_nlink);
            EXPECT_EQ("new", Read(path));
        } else {
            EXPECT_NE(std::string::npos, refusal.find(path + " " + row.refusal)) << refusal;
        }
    }
}

TEST_F(DataFileTest, AFileAddedToIsTheCoresOwnOnly)
{
    const std::string own = In("own.log");
    Write(own, "a");
    DataFile::WriteAll(DataFile::OpenToAppend(own), "b", 1, own);
    EXPECT_EQ("ab", Read(own));

    const std::string linked = In("linked.log");
    Plant(linked, Planted::HardLinkOut);
    DataFile::WriteAll(DataFile::OpenToAppend(linked), "b", 1, linked);
    EXPECT_EQ("b", Read(linked));
    EXPECT_EQ("decoy", Read(Decoy()));
}

// A file made only where its name is free (a log of one start): whatever holds the name stays as it is.
TEST_F(DataFileTest, AFileMadeWhereTheNameIsFreeLeavesEveryEntryThatHoldsItAlone)
{
    for (const auto& row : kPlantedUnderAName) {
        SCOPED_TRACE(row.legend);
        const std::string path = In(std::string("free") + std::to_string(row.planted));
        Plant(path, static_cast<Planted>(row.planted));
        CFileDescriptor made = DataFile::CreateIfFree(path);
        EXPECT_EQ(row.planted == 0, made.IsOpen());
        EXPECT_EQ("decoy", Read(Decoy()));
        if (row.planted == 1) {
            EXPECT_EQ("old", Read(path));
        }
    }
    EXPECT_THROW(DataFile::CreateIfFree(In("no-such-folder/file")), Poco::CreateFileException);
}

// A replay read through a stream starts again where it is told, also behind bytes read ahead.
TEST_F(DataFileTest, AReadingStreamMovesInItsFile)
{
    const std::string path = In("replay");
    Write(path, "0123456789");
    CDataFileInputStream stream(path);
    char bytes[4] = {};
    ASSERT_TRUE(stream.read(bytes, 3));
    EXPECT_EQ("012", std::string(bytes, 3));
    EXPECT_EQ(3, stream.tellg());
    stream.seekg(2, std::ios::cur);
    ASSERT_TRUE(stream.read(bytes, 2));
    EXPECT_EQ("56", std::string(bytes, 2));
    stream.read(bytes, 4);
    EXPECT_TRUE(stream.eof());
    stream.clear();
    stream.seekg(8, std::ios::beg);
    ASSERT_TRUE(stream.read(bytes, 2));
    EXPECT_EQ("89", std::string(bytes, 2));
}

TEST_F(DataFileTest, AReplacementKeepsALinkInsideTheDataFolderAndTheOldMode)
{
    FileReplacement::S_Options options;
    options.root = Root();

    // One configuration shared by two folders: the link stays, the file it names gets the text.
    Poco::File(In("shared")).createDirectories();
    Write(In("shared/cfg.xml"), "old");
    ASSERT_EQ(0, ::chmod(In("shared/cfg.xml").c_str(), 0600));
    ASSERT_EQ(0, ::symlink("shared/cfg.xml", In("cfg.xml").c_str()));
    FileReplacement::ReplaceWhole(In("cfg.xml"), "new", options);
    struct stat info {};
    ASSERT_EQ(0, ::lstat(In("cfg.xml").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ("new", Read(In("shared/cfg.xml")));
    ASSERT_EQ(0, ::stat(In("shared/cfg.xml").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777);

    // A link out of the data folder is refused, and a hard link to a file outside is replaced, not written.
    Plant(In("out.xml"), Planted::SymbolicLinkOut);
    EXPECT_NE(std::string::npos,
              MessageOf([&] { FileReplacement::ReplaceWhole(In("out.xml"), "new", options); }).find("outside the data folder"));
    Plant(In("hard.xml"), Planted::HardLinkOut);
    FileReplacement::ReplaceWhole(In("hard.xml"), "new", options);
    EXPECT_EQ("new", Read(In("hard.xml")));
    EXPECT_EQ("decoy", Read(Decoy()));
}

TEST_F(DataFileTest, AReplacementThatFailsLeavesTheOldFileAndNoStagedOne)
{
    const std::string path = In("notes.txt");
    Write(path, "old");
    FileReplacement::S_Options options;
    options.checkStaged = [](const std::string&) { throw std::invalid_argument("stod"); };
    EXPECT_THROW(FileReplacement::ReplaceWhole(path, "new", options), std::invalid_argument);
    EXPECT_EQ("old", Read(path));
    EXPECT_EQ("", StagedLeft(path));
}

// A writer killed during its save leaves its staged file; the next replacement of the file removes it, and
// only it: a staged name of a running process, one that is no regular file, or a name no writer makes, stays.
TEST_F(DataFileTest, StagedFilesOfWritersThatNoLongerRunAreRemovedByTheNextReplacement)
{
    const std::string path = In("cfg.xml");
    Write(path, "old");
    const pid_t gone = fork();
    ASSERT_LE(0, gone);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(gone, ::waitpid(gone, nullptr, 0));
    const std::string stale = path + "." + std::to_string(gone) + "-1.part";
    const std::string running = path + "." + std::to_string(::getppid()) + "-1.part";
    const std::string fifo = path + "." + std::to_string(gone) + "-2.part";
    const std::string notStaged = path + ".0" + std::to_string(gone) + "-01.part";
    Write(notStaged, "someone else's");
    Write(stale, "cut sh");
    Write(running, "being written");
    Plant(fifo, Planted::Fifo);
    FileReplacement::ReplaceWhole(path, "new", FileReplacement::S_Options());
    EXPECT_EQ("new", Read(path));
    EXPECT_FALSE(Poco::File(stale).exists());
    EXPECT_TRUE(Poco::File(running).exists());
    EXPECT_TRUE(Poco::File(fifo).exists());
    EXPECT_TRUE(Poco::File(notStaged).exists());
}

TEST_F(DataFileTest, ReplacementsOfOneFileAtOnceAreServedOneAfterTheOther)
{
    const std::string path = In("cfg.xml");
    Write(path, "old");
    std::set<std::string> texts;
    std::vector<std::thread> savers;
    std::atomic<int> failed{0};
    for (int i = 0; i < 8; ++i) {
        const std::string text = std::string(4096, static_cast<char>('a' + i));
        texts.insert(text);
        savers.emplace_back([&, text] {
            FileReplacement::S_Options options;
            options.checkStaged = [&](const std::string& staged) {
                if (Read(staged) != text)
                    ++failed;
            };
            try {
                FileReplacement::ReplaceWhole(path, text, options);
            } catch (const Poco::Exception&) {
                ++failed;
            }
        });
    }
    for (std::thread& saver : savers)
        saver.join();
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(1u, texts.count(Read(path)));
}

TEST_F(DataFileTest, RemovingAFolderRemovesItsLinksNotWhatTheyLeadTo)
{
    Poco::File(In("measurement/sub")).createDirectories();
    Write(In("measurement/sub/file"), "x");
    ASSERT_EQ(0, ::symlink((Decoy() + "/..").c_str(), In("measurement/decoys").c_str()));
    Plant(In("measurement/victim"), Planted::HardLinkOut);
    FolderRemoval::RemoveWhole(In("measurement"));
    EXPECT_FALSE(Poco::File(In("measurement")).exists());
    EXPECT_EQ("decoy", Read(Decoy()));
}

// A folder opened just after it was made is taken for the one made only while it is empty and was made no earlier
// than the moment before the making, at the precision its file system stamps with.
TEST_F(DataFileTest, AFolderIsTakenForTheOneMadeOnlyWhenItIsEmptyAndMadeSinceTheMoment)
{
    const struct {
        const char* legend;
        int64_t madeSecond;
        uint32_t madeNanoseconds;
        bool madeSince;
    } kStamps[] = {
        {"a nanosecond after the moment", 100, 495000001, true},
        {"a nanosecond before it", 100, 494999999, false},
        {"in a later second", 101, 0, true},
        {"in an earlier second", 99, 999999999, false},
        {"in its second, stamped to the second", 100, 0, true},
        {"in its hundredth, stamped to the hundredth", 100, 490000000, true},
        {"a hundredth before it, stamped to the hundredth", 100, 480000000, false},
    };
    const struct timespec moment = {100, 495000000};
    for (const auto& stamp : kStamps) {
        struct statx_timestamp madeAt {};
        madeAt.tv_sec = stamp.madeSecond;
        madeAt.tv_nsec = stamp.madeNanoseconds;
        EXPECT_EQ(stamp.madeSince, FreshFolder::MadeNoEarlier(madeAt, moment)) << stamp.legend;
    }

    const struct timespec beforeMaking = FreshFolder::MomentBeforeMaking();
    Poco::File(In("made")).createDirectories();
    const CFileDescriptor made(::open(In("made").c_str(), O_RDONLY | O_DIRECTORY));
    EXPECT_EQ("", MessageOf([&] { FreshFolder::RequireMadeSince(made, In("made"), beforeMaking); }));
    Write(In("made/theirs"), "x");
    EXPECT_EQ("File access error: " + In("made") + " is not the folder the start made: it holds 1 entries, 'theirs' "
                                                   "among them",
              MessageOf([&] { FreshFolder::RequireMadeSince(made, In("made"), beforeMaking); }));
    ASSERT_EQ(0, ::unlink(In("made/theirs").c_str()));
    struct statx info {};
    ASSERT_EQ(0, ::statx(made.Get(), "", AT_EMPTY_PATH, STATX_BTIME, &info));
    if ((info.stx_mask & STATX_BTIME) != 0) {
        const struct timespec later = {static_cast<time_t>(info.stx_btime.tv_sec) + 1, 0};
        EXPECT_EQ("File access error: " + In("made") +
                      " is not the folder the start made: it was made before the start",
                  MessageOf([&] { FreshFolder::RequireMadeSince(made, In("made"), later); }));
    }
}

// The folder the way starts from is taken as it was set up, a link to another disk included: reached through
// it, the folder is found; the link swapped since for one to a look-alike, or the folder for another, is refused.
TEST_F(DataFileTest, AReachedFolderStartsFromTheFolderAsItWasSetUpAndNoOther)
{
    const std::string disk = In("disk");
    const std::string lookAlike = In("look-alike");
    const std::string start = In("data");
    for (const std::string& folder : {disk + "/m", lookAlike + "/m"})
        Poco::File(folder).createDirectories();
    ASSERT_EQ(0, ::symlink(disk.c_str(), start.c_str()));
    const S_FolderIdentity setUp = FolderIdentity::At(start);
    const S_FolderIdentity measurement = FolderIdentity::At(start + "/m");
    EXPECT_EQ(disk + "/m", std::string(CReachedFolder::Reach(start, setUp, {"m"}, measurement).Path()).replace(
                               0, start.size(), disk));
    ASSERT_EQ(0, ::unlink(start.c_str()));
    ASSERT_EQ(0, ::symlink(lookAlike.c_str(), start.c_str()));
    EXPECT_EQ("File access error: " + start + " is a symbolic link in a folder's place", MessageOf([&] {
                  CReachedFolder::Reach(start, setUp, {"m"}, measurement);
              }));
    ASSERT_EQ(0, ::unlink(start.c_str()));
    Poco::File(start).createDirectories();
    EXPECT_EQ("File access error: " + start + " is another folder than the one it was", MessageOf([&] {
                  CReachedFolder::Reach(start, setUp, {"m"}, measurement);
              }));
}

// A measurement folder reached from the data folder one name at a time is the folder it was, or refused: a link
// put in place of a folder on the way, or another folder put in its own place, is not followed into. Only its
// own name may be a link, to the very folder. What is written, read and removed through it stays in it.
TEST_F(DataFileTest, AReachedFolderIsTheOneExpectedAndWorkThroughItStaysInIt)
{
    const struct {
        const char* legend;
        void (*swap)(const std::string& root);
        const char* refusal;  // empty: reached
    } rows[] = {
        {"untouched", [](const std::string&) {}, ""},
        {"a folder on the way swapped for a link to the same folder",
         [](const std::string& root) {
             ASSERT_EQ(0, ::rename((root + "/m").c_str(), (root + "/m.aside").c_str()));
             ASSERT_EQ(0, ::symlink((root + "/m.aside").c_str(), (root + "/m").c_str()));
         },
         "/m is a symbolic link in a folder's place"},
        {"another folder put in the folder's own place",
         [](const std::string& root) {
             ASSERT_EQ(0, ::rename((root + "/m/sub").c_str(), (root + "/m/sub.aside").c_str()));
             Poco::File(root + "/m/sub").createDirectories();
         },
         "/m/sub is another folder than the one expected there"},
        {"the folder's own name made a link to it",
         [](const std::string& root) {
             ASSERT_EQ(0, ::rename((root + "/m/sub").c_str(), (root + "/m/sub.aside").c_str()));
             ASSERT_EQ(0, ::symlink((root + "/m/sub.aside").c_str(), (root + "/m/sub").c_str()));
         },
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        Poco::File(In("m/sub")).createDirectories();
        Write(In("m/sub/own"), "own");
        const S_FolderIdentity identity = FolderIdentity::At(In("m/sub"));
        const S_FolderIdentity start = FolderIdentity::At(Root());
        row.swap(Root());
        try {
            const CReachedFolder reached = CReachedFolder::Reach(Root() + "/", start, {"m", "sub"}, identity);
            EXPECT_EQ("", std::string(row.refusal)) << "reached";
            EXPECT_EQ(In("m/sub"), reached.Path());
            EXPECT_EQ(std::string(row.legend).find("link to it") != std::string::npos, reached.IsLinked());
            // A link under a name is replaced, never written through; a link is not read.
            Plant(In("m/sub/new"), Planted::SymbolicLinkOut);
            CFileDescriptor made = DataFile::CreateNewIn(reached.Folder(), "new", In("m/sub/new"));
            DataFile::WriteAndClose(made, "new", false, In("m/sub/new"));
            EXPECT_EQ("own", DataFile::ReadRest(DataFile::OpenToReadIn(reached.Folder(), "own", "own"), "own"));
            Plant(In("m/sub/link"), Planted::SymbolicLinkOut);
            EXPECT_THROW(DataFile::OpenToReadIn(reached.Folder(), "link", "link"), Poco::OpenFileException);
            // Another folder of the same name is not removed in the reached one's place.
            const S_FolderIdentity other = FolderIdentity::At(Root());
            EXPECT_THROW(FolderRemoval::RemoveFrom(reached.Parent(), reached.Name(), reached.Path(), other),
                         Poco::FileException);
            EXPECT_TRUE(Poco::File(In("m/sub/own")).exists());
            if (!reached.IsLinked()) {
                FolderRemoval::RemoveFrom(reached.Parent(), reached.Name(), reached.Path(), reached.Identity());
                EXPECT_FALSE(Poco::File(In("m/sub")).exists());
            }
        } catch (const Poco::FileException& refusal) {
            EXPECT_NE("", std::string(row.refusal)) << refusal.message();
            EXPECT_EQ(0u, refusal.message().find(Root() + row.refusal)) << refusal.message();
        }
        EXPECT_EQ("decoy", Read(Decoy()));
        Poco::File(Root()).remove(true);
        Poco::File(Root()).createDirectories();
    }
}

namespace {

const int kSavesPerWriter = 300;

// Saves the text again and again, reading each staged file back; how many saves failed or read back other
// bytes than their own.
int SaveRepeatedly(const std::string& path, const std::string& text)
{
    int failed = 0;
    FileReplacement::S_Options options;
    options.checkStaged = [&](const std::string& staged) {
        std::ifstream file(staged, std::ios::binary);
        if (std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()) != text)
            throw std::runtime_error("another writer's bytes");
    };
    for (int i = 0; i < kSavesPerWriter; ++i) {
        try {
            FileReplacement::ReplaceWhole(path, text, options);
        } catch (const std::exception&) {
            ++failed;
        }
    }
    return failed;
}

}  // namespace

// Two spellings of one file's name, saved from two threads, then from two processes (a configuration that two
// data folders share): the saves are served one after the other, none fails, each reads back its own bytes,
// and the file ends whole with no staged file left.
TEST_F(DataFileTest, SavesOfOneFileUnderTwoSpellingsFromThreadsAndProcessesEachReadBackTheirOwnBytes)
{
    Poco::File(In("m1")).createDirectories();
    const std::string plain = In("m1/x");
    const std::string other = Root() + "//m1/./x";
    const std::string first(8192, 'a');
    const std::string second(8192, 'b');
    Write(plain, "old");

    int otherFailed = 0;
    std::thread otherThread([&] { otherFailed = SaveRepeatedly(other, second); });
    const int plainFailed = SaveRepeatedly(plain, first);
    otherThread.join();
    EXPECT_EQ(0, plainFailed + otherFailed) << "two threads";

    const pid_t otherProcess = fork();
    ASSERT_LE(0, otherProcess);
    if (otherProcess == 0)
        ::_exit(std::min(SaveRepeatedly(other, second), 100));
    const int failedHere = SaveRepeatedly(plain, first);
    int status = 0;
    ASSERT_EQ(otherProcess, ::waitpid(otherProcess, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, failedHere + WEXITSTATUS(status)) << "two processes";

    const std::string saved = Read(plain);
    EXPECT_TRUE(saved == first || saved == second) << saved.size() << " bytes";
    EXPECT_EQ("", StagedLeft(plain));
}

// A read that fails (here the system's refusal to read a folder as a file) is no end of the file: the reader, also a
// library that copies until the stream is no longer good (the zip writer), gets the failure with the file's name and
// the cause, never a file cut short.
TEST_F(DataFileTest, AReadThatFailsIsRaisedWithItsFileAndCauseNeverTakenForTheEnd)
{
    const std::string path = In("unreadable");
    Poco::File(path).createDirectories();
    const std::string cause = "read " + path + ": Is a directory";
    const auto failingStream = [&path] { return std::make_unique<CDataFileInputStream>(
                                             CFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), path); };
    try {
        char bytes[4] = {};
        failingStream()->read(bytes, sizeof bytes);
        ADD_FAILURE() << "the failed read passed for the end of the file";
    } catch (const Poco::ReadFileException& e) {
        EXPECT_NE(std::string::npos, e.displayText().find(cause)) << e.displayText();
    }
    std::string copied;
    EXPECT_THROW(Poco::StreamCopier::copyToString(*failingStream(), copied), Poco::ReadFileException);
}
