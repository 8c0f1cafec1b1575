// Batch processing rewrites a stored measurement: its rewritten files take the place of the stored ones as
// one set. A batch processor killed at any moment (during the replay, at each rename and removal of the
// replacement, after it) leaves a folder that the evaluation core opens and the batch processor replays,
// holding the old files or the new ones, never a mixture and never a staged file. /input in each of its
// forms, with a data folder given relative or absolute, rewrites the measurement under its own name. The
// operator's stop key changes nothing and ends with an exit code of its own, and a damaged events.xml that
// the replay writes anew is kept beside it: a copy that appears only with the run's other files, and never
// one written through a symbolic link. A batch processor killed while it renames the files into place, one of
// them then removed or swapped before it was renamed, leaves the old set whole at the next open.
#include "support/BatchRun.h"
#include "support/CommandOutput.h"
#include "support/FolderListing.h"
#include "support/PseudoTerminal.h"
#include "support/RealCore.h"
#include "support/ReopenedMeasurements.h"
#include "support/SlowDisk.h"
#include "support/StoredDataFiles.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace realcore;

namespace {

const int kBatchTimeoutMs = 120000;
const int kOperatorStopExit = 75;
// More calls than any replacement of the shipped configuration's files makes: the kill points run out
// long before, when a run ends without being killed.
const int kMostKillPoints = 80;
// The commit mark's rename is the first call of a replacement; the files follow in the order of their names,
// so a kill at the fourth call comes after two signal files took their places, events.xml still staged.
const int kKilledAfterTwoRenames = 4;

using FileSet = std::map<std::string, std::string>;

FileSet Snapshot(const std::string& folder)
{
    FileSet files;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
        files[it.name()] = CoreDataFolder::ReadText(it.path().toString());
    return files;
}

// What a replay rewrites: the computed signals and the events, with the measurement's name (which every
// head carries, and which a copy's replay writes as the copy's) made one placeholder, so that the sets of
// copies compare. names: the longest first, as a copy's name begins with its original's.
FileSet Rewritten(const FileSet& files, const std::vector<std::string>& names)
{
    FileSet rewritten;
    for (const auto& file : files) {
        if (file.first.rfind("Signal_", 0) != 0 && file.first != "events.xml")
            continue;
        std::string bytes = file.second;
        for (const std::string& name : names)
            for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at))
                bytes.replace(at, name.size(), "<name>");
        rewritten[file.first] = bytes;
    }
    return rewritten;
}

// A batch processor whose reads and writes in the measurement's folder take a while each: a replay of a
// short measurement then lasts seconds.
std::map<std::string, std::string> SlowDisk(const CoreDataFolder& folder, const std::string& measurement)
{
    return SlowDiskUnder(folder.Path("data/" + measurement + "/"), 10);
}

void ExpectNoStagedFile(const FileSet& files, const std::string& legend)
{
    for (const auto& file : files) {
        EXPECT_EQ(std::string::npos, file.first.find(".tmp")) << legend << ": " << file.first << " is left";
        EXPECT_NE("replace.pending", file.first) << legend << ": the replacement is left unfinished";
    }
}

// Every rewritten file of the old set, or every one of the new set.
void ExpectOldOrNewSet(const FileSet& files, const std::vector<std::string>& names, const FileSet& oldSet,
                       const FileSet& newSet, const std::string& legend)
{
    const FileSet rewritten = Rewritten(files, names);
    EXPECT_TRUE(rewritten == oldSet || rewritten == newSet) << legend << ": the folder holds a mixture of both sets";
}

// The copies' names are of one length: a data file's head is filled up to its size with spaces, so a
// longer name would leave fewer of them.
std::string Suffix(int call)
{
    return (call < 10 ? "_k0" : "_k") + std::to_string(call);
}

std::string Identification(const std::string& name)
{
    return "<Identification>" + name + "</Identification>";
}

}  // namespace

TEST(CoreBatchReplaceTest, AKillAtAnyMomentLeavesTheOldOrTheNewSetWhichOpensAndReplays)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const FileSet oldSet = Rewritten(Snapshot(folder.Path("data/" + measurement)), {measurement});
    const std::string reference = CopyOf(folder, measurement, "_k00");
    const BatchRun whole = RunBatch(folder, {"/input:" + reference});
    ASSERT_EQ(0, whole.exitCode) << whole.errors << whole.output;
    const FileSet newSet = Rewritten(Snapshot(folder.Path("data/" + reference)), {reference, measurement});
    ASSERT_NE(oldSet, newSet) << "the replay rewrites nothing that would tell the sets apart";

    // One copy per moment: killed at each rename and removal the replacement makes, until a run ends
    // without reaching the moment; and one killed at a moment of the replay itself, before any of them.
    std::vector<std::string> killed;
    bool ranToItsEnd = false;
    for (int call = 1; call <= kMostKillPoints && !ranToItsEnd; ++call) {
        const std::string copy = CopyOf(folder, measurement, Suffix(call));
        const BatchRun run = RunBatch(folder, {"/input:" + copy}, KilledAtCall(folder, copy, call));
        ranToItsEnd = run.exitCode == 0;
        ASSERT_TRUE(ranToItsEnd || run.exitCode == -SIGKILL) << "call " << call << ": " << run.errors << run.output;
        killed.push_back(copy);
    }
    ASSERT_TRUE(ranToItsEnd) << "the run was still killed at call " << kMostKillPoints;
    ASSERT_GE(killed.size(), 4u) << "the replacement made too few calls to be a set";
    {
        const std::string copy = CopyOf(folder, measurement, "_kr1");
        CoreProcess batch(folder, "/proc", {}, {"/input:" + copy});
        // Staged files exist from the replay's start on.
        const std::string staged = folder.Path("data/" + copy + "/header.xml.tmp");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBatchTimeoutMs);
        while (!Poco::File(staged).exists() && batch.IsRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        batch.Kill(SIGKILL);
        EXPECT_EQ(-SIGKILL, batch.WaitForExit(kBatchTimeoutMs)) << "the replay ended before the kill";
        killed.push_back(copy);
    }

    // The evaluation core's open settles each folder before it reads anything of it.
    ReopenedMeasurements::ExpectEachOpens(folder, killed);
    for (const std::string& copy : killed) {
        const FileSet files = Snapshot(folder.Path("data/" + copy));
        ExpectNoStagedFile(files, copy);
        ExpectOldOrNewSet(files, {copy, measurement}, oldSet, newSet, copy);
    }
    ReopenedMeasurements::ExpectEachReplays(folder, killed);
    for (const std::string& copy : killed) {
        const FileSet files = Snapshot(folder.Path("data/" + copy));
        ExpectNoStagedFile(files, copy);
        EXPECT_TRUE(Rewritten(files, {copy, measurement}) == newSet) << copy << " does not hold the replay's files";
    }

    // A batch run settles a killed one's folder too, before its own replay reads it.
    const std::string direct = CopyOf(folder, measurement, "_kb1");
    ASSERT_EQ(-SIGKILL, RunBatch(folder, {"/input:" + direct}, KilledAtCall(folder, direct, 3)).exitCode);
    const BatchRun after = RunBatch(folder, {"/input:" + direct});
    EXPECT_EQ(0, after.exitCode) << after.errors << after.output;
    ExpectNoStagedFile(Snapshot(folder.Path("data/" + direct)), direct);
    EXPECT_TRUE(Rewritten(Snapshot(folder.Path("data/" + direct)), {direct, measurement}) == newSet);
}

TEST(CoreBatchReplaceTest, EveryInputFormWithARelativeOrAbsoluteDataFolderKeepsTheMeasurementsName)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const Poco::Path root(folder.Root());
    const std::string parent = root.parent().toString();
    const std::string rootName = root.getFileName();
    const std::string absolute = folder.Path("data/" + measurement);
    const struct {
        const char* legend;
        std::string workingDirectory;
        std::string dataFolder;
        std::string input;
    } cases[] = {
        {"relative data folder, a name", parent, rootName, measurement},
        {"relative data folder, a name with a slash", parent, rootName, measurement + "/"},
        {"relative data folder, a path from it", parent, rootName, "data/" + measurement},
        {"relative data folder, a path from it with a slash", parent, "./" + rootName + "/", "data/" + measurement + "/"},
        {"relative data folder, ./ path", parent, rootName, "./data/" + measurement},
        {"relative data folder, an absolute path", parent, rootName, absolute},
        {"relative data folder, an absolute path with a slash", parent, rootName, absolute + "/"},
        {"the working directory as data folder, a path from it", folder.Root(), ".", "data/" + measurement},
        {"absolute data folder, a name with a slash", "/", folder.Root(), measurement + "/"},
        {"absolute data folder, an absolute path with a slash", "/", folder.Root(), absolute + "/"},
        {"absolute data folder, an absolute path through ..", "/", folder.Root(),
         folder.Path("data/../data/" + measurement)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const CommandOutput run = RunCommand(
            "cd " + ShellQuoted(test.workingDirectory) + " && TVK_LOCK_DIR=" + ShellQuoted(folder.LockFolder()) +
            " timeout 300 " + ShellQuoted(CoreProcess::BinaryPath()) + " /proc " +
            ShellQuoted("/appdata_path:" + test.dataFolder) + " " + ShellQuoted("/input:" + test.input) +
            " </dev/null");
        EXPECT_EQ(0, run.exitCode) << run.text;
        for (const char* file : {"header.xml", "events.xml", "Signal_ln.dat"})
            EXPECT_NE(std::string::npos, CoreDataFolder::ReadText(absolute + "/" + file).find(Identification(measurement)))
                << file << " lost the measurement's name";
        ExpectNoStagedFile(Snapshot(absolute), test.legend);
    }
    // Nothing was made inside data/ by a data folder joined to itself.
    EXPECT_FALSE(Poco::File(folder.Path("data/" + rootName)).exists());
}

TEST(CoreBatchReplaceTest, TheOperatorsStopKeyChangesNothingAndEndsWithAnExitCodeOfItsOwn)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder, std::chrono::seconds(3))).getFileName();
    ASSERT_FALSE(measurement.empty());
    const FileSet before = Snapshot(folder.Path("data/" + measurement));
    const struct {
        const char* legend;
        const char* typedOnceThe;  // text of the batch processor's output; null: before it starts
    } cases[] = {
        // The key waits in the terminal until the batch processor reads its keys, right after it asked for
        // the replay's start, which is still in progress then.
        {"typed before the replay runs", nullptr},
        {"typed while the replay runs", "SystemState::Changed (Recalculate)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        CPseudoTerminal terminal;
        if (test.typedOnceThe == nullptr) {
            ASSERT_EQ(1, ::write(terminal.MasterFd(), "t", 1));
        }
        // A slow disk makes the replay last seconds, as a long measurement's does.
        CoreProcess batch(folder, "/proc", SlowDisk(folder, measurement), {"/input:" + measurement},
                          CoreProcess::kNoFileSizeLimit, true, terminal.SlavePath());
        if (test.typedOnceThe != nullptr) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBatchTimeoutMs);
            while (batch.Output().find(test.typedOnceThe) == std::string::npos && batch.IsRunning() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(1, ::write(terminal.MasterFd(), "t", 1));
        }
        EXPECT_EQ(kOperatorStopExit, batch.WaitForExit(kBatchTimeoutMs)) << batch.ErrorOutput() << batch.Output();
        const std::string errors = batch.ErrorOutput();
        EXPECT_NE(std::string::npos,
                  errors.find("the operator stopped the replay before its end: no stored file is changed"))
            << errors;
        EXPECT_EQ(std::string::npos, errors.find("Error during stop")) << errors;
        EXPECT_TRUE(before == Snapshot(folder.Path("data/" + measurement))) << "the stopped replay changed the folder";
    }
}

TEST(CoreBatchReplaceTest, ADamagedEventsFileIsKeptUnderTheNameTheWarningStatesAndNeverOverwritten)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string events = folder.Path("data/" + measurement + "/events.xml");
    const struct {
        const char* damaged;
        const char* keptAs;
    } damages[] = {
        {"<?xml version=\"1.0\"?><Events><EventsInfo", "events.xml.damaged"},
        {"not xml at all", "events.xml.damaged.2"},
        // The same damage again adds no copy.
        {"not xml at all", "events.xml.damaged.2"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.damaged);
        CoreDataFolder::WriteText(events, damage.damaged);
        const BatchRun run = RunBatch(folder, {"/input:" + measurement});
        EXPECT_EQ(0, run.exitCode) << run.errors << run.output;
        EXPECT_NE(std::string::npos, run.errors.find(std::string("the damaged file is kept as ") + damage.keptAs))
            << run.errors;
        EXPECT_EQ(damage.damaged, CoreDataFolder::ReadText(folder.Path("data/" + measurement + "/" + damage.keptAs)));
        EXPECT_NE(std::string::npos, CoreDataFolder::ReadText(events).find("</Events>")) << "events.xml is not rewritten";
    }
    EXPECT_EQ(damages[0].damaged, CoreDataFolder::ReadText(folder.Path("data/" + measurement + "/events.xml.damaged")));
    EXPECT_FALSE(Poco::File(folder.Path("data/" + measurement + "/events.xml.damaged.3")).exists());
}

TEST(CoreBatchReplaceTest, TheCopyOfADamagedEventsFileAppearsOnlyWithACompleteRunAndNeverThroughALink)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder, std::chrono::seconds(2))).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string outside = folder.Path("made-through-a-link");
    // A failed run made and removed its staged files: the folder's own time moved, its files stay.
    const auto storedFiles = [](const std::string& copy) {
        FolderListing listing = ListFolder(copy);
        listing.erase(".");
        return listing;
    };
    const struct {
        const char* legend;
        std::function<void(const std::string& copy)> prepare;
        const char* stated;  // what standard error says
    } runs[] = {
        {"the channels end before the signals: the run fails after the copy",
         [](const std::string& copy) { CutStepsFromDataFiles(copy, "Channel_", 1); },
         "no stored file is changed"},
        {"the copy's name is a link out of the folder to a file that does not exist",
         [&](const std::string& copy) {
             ASSERT_EQ(0, ::symlink(outside.c_str(), (copy + "/events.xml.damaged").c_str()));
         },
         "/events.xml.damaged is a symbolic link"},
    };
    int suffix = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.legend);
        const std::string copy = folder.Path("data/" + CopyOf(folder, measurement, "_e" + std::to_string(++suffix)));
        CoreDataFolder::WriteText(copy + "/events.xml", "not xml at all");
        run.prepare(copy);
        const FolderListing before = storedFiles(copy);
        const BatchRun batch = RunBatch(folder, {"/input:" + Poco::Path(copy).getFileName()});
        EXPECT_NE(0, batch.exitCode);
        EXPECT_NE(std::string::npos, batch.errors.find(run.stated)) << batch.errors;
        EXPECT_EQ("", ListingChanges(before, storedFiles(copy)));
    }
    EXPECT_FALSE(Poco::File(outside).exists()) << "the damaged events file was written through the link";
}

// A directory under one of the names a run replaces is found before the first rename: the run fails naming
// it, and the folder keeps its old set of files whole, not the new set in part.
TEST(CoreBatchReplaceTest, ADirectoryUnderAReplacedNameFailsTheRunBeforeAnyFileIsReplaced)
{
    CoreDataFolder folder;
    const std::string measurement = folder.Path("data/" + Poco::Path(RecordMeasurement(folder)).getFileName());
    const std::string blocked = measurement + "/Signal_ln.dat";
    Poco::File(blocked).remove();
    Poco::File(blocked).createDirectories();
    CoreDataFolder::WriteText(blocked + "/inside", "kept");
    FolderListing before = ListFolder(measurement);
    before.erase(".");
    const BatchRun batch = RunBatch(folder, {"/input:" + Poco::Path(measurement).getFileName()});
    EXPECT_NE(0, batch.exitCode);
    EXPECT_NE(std::string::npos, batch.errors.find(blocked + " is a directory")) << batch.errors;
    FolderListing after = ListFolder(measurement);
    after.erase(".");
    EXPECT_EQ("", ListingChanges(before, after));
}

TEST(CoreBatchReplaceTest, AKilledReplacementWhoseStagedFileIsThenRemovedOrSwappedOpensWithTheOldSetWhole)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const FileSet oldSet = Rewritten(Snapshot(folder.Path("data/" + measurement)), {measurement});
    const std::string outside = folder.Path("outside.txt");
    CoreDataFolder::WriteText(outside, "a file outside the data folder\n");
    struct stat outsideFile {};
    ASSERT_EQ(0, ::stat(outside.c_str(), &outsideFile));
    const struct {
        const char* legend;
        std::function<void(const std::string& staged)> change;
    } cases[] = {
        {"removed (an operator clearing the staged files)", [](const std::string&) {}},
        {"swapped for a hard link to a file outside",
         [&](const std::string& staged) { ASSERT_EQ(0, ::link(outside.c_str(), staged.c_str())); }},
    };
    std::vector<std::string> killed;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const std::string copy = CopyOf(folder, measurement, Suffix(90 + static_cast<int>(killed.size())));
        const BatchRun run = RunBatch(folder, {"/input:" + copy}, KilledAtCall(folder, copy, kKilledAfterTwoRenames));
        ASSERT_EQ(-SIGKILL, run.exitCode) << run.errors << run.output;
        const std::string path = folder.Path("data/" + copy);
        ASSERT_TRUE(Poco::File(path + "/replace.pending").exists()) << "the run left no commit mark";
        const std::string staged = path + "/events.xml.tmp";
        ASSERT_EQ(0, ::unlink(staged.c_str())) << "events.xml was no longer staged";
        test.change(staged);
        killed.push_back(copy);
    }

    ReopenedMeasurements::ExpectEachOpens(folder, killed);
    for (const std::string& copy : killed) {
        SCOPED_TRACE(copy);
        const FileSet files = Snapshot(folder.Path("data/" + copy));
        ExpectNoStagedFile(files, copy);
        EXPECT_TRUE(Rewritten(files, {copy, measurement}) == oldSet) << "the folder does not hold its old set";
        for (Poco::DirectoryIterator it(folder.Path("data/" + copy)), end; it != end; ++it) {
            struct stat entry {};
            EXPECT_FALSE(::lstat(it.path().toString().c_str(), &entry) == 0 && entry.st_ino == outsideFile.st_ino)
                << it.name() << " is the file outside";
        }
    }
    EXPECT_EQ("a file outside the data folder\n", CoreDataFolder::ReadText(outside));
}
