// A measurement folder whose replacement of its files was interrupted (a batch run killed inside it) and that
// cannot be settled now, because it lies on read-only storage or its staged set is damaged, opens in the
// evaluation core with the set of files it holds whole: the operator learns why, and nothing in the folder
// changes, at this open or any later one: an open needs nothing written. The batch processor, which must write,
// refuses such a folder naming the cause and the file. Settling touches only the names a staging makes, and
// never puts a link in place. A replay killed at any step of its commit, its folder then copied or its mark
// edited, opens with one whole set, and the operator is told which.
#include "support/BatchRun.h"
#include "support/FolderListing.h"
#include "support/GuiRequests.h"
#include "support/ReadOnlyFolders.h"
#include "support/RealCore.h"
#include "support/SkippedCases.h"
#include "support/StoredDataFiles.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstdlib>
#include <map>

#include <csignal>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace realcore;

namespace {

// The recorded measurement's signal files are cut by this many steps: its old set then holds fewer steps than
// the new set that a replay writes from the channel files, and an open tells the sets apart by its steps.
const int kStepsCutFromSignals = 2;
const std::chrono::seconds kMeasuredTime(3);
// What the operator is told when a folder cannot be settled.
const char* const kUnsettledNotice = "cannot be completed now";
const int kToldWithinMs = 10000;
const int kKilledAfterTheMark = 2;
const int kKilledAfterTheFirstRename = 3;

struct Opening {
    std::string name;
    int expectedSteps;
    // A text the operator must be told at the open (the cause or the entry it names); empty: nothing.
    std::string told;
};

// Opens each measurement in one evaluation core, twice (a later open takes the folder as the first did),
// and checks the steps it reports and what the operator was told.
void ExpectEachOpens(const CoreDataFolder& folder, const std::vector<Opening>& openings,
                     const CoreUser& user = CoreUser::Own())
{
    CoreProcess core(folder, "/eval", {}, {}, CoreProcess::kNoFileSizeLimit, false, "/dev/null", user);
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    for (const Opening& opening : openings) {
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(opening.name + ", open " + std::to_string(time));
            const std::size_t toldBefore = gui.Notifications().size();
            pb::CommandOpenMeasurement open;
            open.set_measurementpath(opening.name);
            const pb::SuccessResponse answer = gui.Command(pb::mc_CommandOpenMeasurement, open);
            if (!answer.wasactionsuccessful()) {
                ADD_FAILURE() << "refused: " << (answer.has_failurereason() ? answer.failurereason().msgid() : "")
                              << "\n" << gui.NotificationText();
                // After a failed open the core returns to HW standby before it takes the next one.
                ASSERT_TRUE(gui.WaitForState("HWStandby"));
                break;
            }
            EXPECT_EQ(opening.expectedSteps, OpenedSteps(gui));
            if (opening.told.empty()) {
                gui.Status();
                EXPECT_FALSE(gui.WasTold(kUnsettledNotice, toldBefore)) << gui.NotificationText();
            } else {
                EXPECT_TRUE(gui.WaitUntilTold(kUnsettledNotice, kToldWithinMs, toldBefore)) << gui.NotificationText();
                EXPECT_TRUE(gui.WasTold(opening.told, toldBefore)) << gui.NotificationText();
            }
        }
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

class CoreUnsettledFolderTest : public ::testing::Test {
protected:
    // One measurement for every test: recorded, its signal files cut (the old set), and a batch run on a
    // copy of it killed after the commit mark was written, before its first rename (the new set staged).
    static void SetUpTestSuite()
    {
        s_folder = new CoreDataFolder();
        const std::string recorded = RecordMeasurement(*s_folder, kMeasuredTime);
        ASSERT_FALSE(recorded.empty());
        s_measurement = Poco::Path(recorded).getFileName();
        s_newSteps = RecordsIn(recorded + "/Signal_ln.dat");
        CutStepsFromDataFiles(recorded, "Signal_", kStepsCutFromSignals);
        s_oldSteps = RecordsIn(recorded + "/Signal_ln.dat");
        s_marked = KilledCopy("_mk", kKilledAfterTheMark);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override
    {
        // A preparation that did not happen is a failure of every case, never a case that checked nothing.
        ASSERT_FALSE(s_marked.empty()) << "the measurement of every test could not be prepared";
    }

    // A copy of the measurement whose batch run was killed at the call; empty when it was not killed.
    static std::string KilledCopy(const std::string& suffix, int call)
    {
        const std::string copy = CopyOf(*s_folder, s_measurement, suffix);
        const BatchRun run = RunBatch(*s_folder, {"/input:" + copy}, KilledAtCall(*s_folder, copy, call));
        EXPECT_EQ(-SIGKILL, run.exitCode) << run.errors << run.output;
        EXPECT_TRUE(Poco::File(MeasurementPath(copy) + "/replace.pending").exists()) << "the run left no commit mark";
        return run.exitCode == -SIGKILL ? copy : "";
    }
    static std::string MeasurementPath(const std::string& name) { return s_folder->Path("data/" + name); }
    // How many files the replay stages: those a run killed after its mark left staged.
    static int StagedFiles()
    {
        int staged = 0;
        for (Poco::DirectoryIterator it(MeasurementPath(s_marked)), end; it != end; ++it)
            staged += it.name().size() > 4 && it.name().compare(it.name().size() - 4, 4, ".tmp") == 0 ? 1 : 0;
        return staged;
    }

    static CoreDataFolder* s_folder;
    static std::string s_measurement;
    static std::string s_marked;
    static int s_newSteps;
    static int s_oldSteps;
};

CoreDataFolder* CoreUnsettledFolderTest::s_folder = nullptr;
std::string CoreUnsettledFolderTest::s_measurement;
std::string CoreUnsettledFolderTest::s_marked;
int CoreUnsettledFolderTest::s_newSteps = 0;
int CoreUnsettledFolderTest::s_oldSteps = 0;

}  // namespace

TEST_F(CoreUnsettledFolderTest, EveryFolderLeftByACoreOpensWholeFromReadOnlyStorageAndStaysUnchanged)
{
    ASSERT_NE(s_oldSteps, s_newSteps);
    const std::string replayed = CopyOf(*s_folder, s_measurement, "_rp");
    const BatchRun replay = RunBatch(*s_folder, {"/input:" + replayed});
    ASSERT_EQ(0, replay.exitCode) << replay.errors << replay.output;
    const std::string killedInRenames = KilledCopy("_kr", kKilledAfterTheFirstRename);
    // Killed after the mark, a staged file then gone: nothing to put back, and only the mark would go.
    const std::string stagedGone = KilledCopy("_sg", kKilledAfterTheMark);
    ASSERT_EQ(0, ::unlink((MeasurementPath(stagedGone) + "/header.xml.tmp").c_str()));
    // Killed once every file was placed, while the kept earlier files went.
    const std::string keptGoing = CopyOf(*s_folder, s_measurement, "_kg");
    const BatchRun run = RunBatch(*s_folder, {"/input:" + keptGoing},
                                  KilledAtCall(*s_folder, keptGoing, kKilledAfterTheMark + StagedFiles() + 2));
    ASSERT_EQ(-SIGKILL, run.exitCode) << run.errors << run.output;
    EXPECT_TRUE(Poco::File(MeasurementPath(keptGoing) + "/replace.placed").exists());
    const std::vector<Opening> openings = {
        {CopyOf(*s_folder, s_measurement, "_ms"), s_oldSteps, ""},
        {replayed, s_newSteps, ""},
        {s_marked, s_newSteps, ".tmp"},
        {killedInRenames, s_newSteps, ".tmp"},
        {stagedGone, s_oldSteps, "header.xml.tmp is gone"},
        {keptGoing, s_newSteps, ".old.tmp"},
    };
    std::vector<std::string> paths;
    for (const Opening& opening : openings)
        paths.push_back(MeasurementPath(opening.name));
    std::vector<FolderListing> before;
    for (const std::string& path : paths)
        before.push_back(ListFolder(path));

    const ReadOnlyFolders readOnly(*s_folder, paths);
    if (readOnly.Way().empty())
        TVK_SKIP_UNLESS_REQUIRED("no way to make a folder read-only works here: " << readOnly.Failures());
    SCOPED_TRACE("read-only by " + readOnly.Way());
    RecordProperty("ReadOnlyBy", readOnly.Way());
    ExpectEachOpens(*s_folder, openings, readOnly.User());
    // The batch processor must write: it refuses, naming the cause and the file.
    const BatchRun refused = RunBatch(*s_folder, {"/input:" + openings[2].name}, {}, "/dev/null", readOnly.User());
    EXPECT_NE(0, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.errors.find("cannot be completed")) << refused.errors;
    EXPECT_NE(std::string::npos, refused.errors.find(paths[2] + "/")) << refused.errors;

    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ("", ListingChanges(before[i], ListFolder(paths[i]))) << paths[i] << " changed";
}

TEST_F(CoreUnsettledFolderTest, ADamagedStagedSetOpensWithTheOldSetAndIsLeftAsItIs)
{
    const std::string outside = s_folder->Path("outside.dat");
    CoreDataFolder::WriteText(outside, "a file outside the measurement");
    const std::string mark = "replace.pending";
    const struct {
        const char* legend;
        std::string entry;  // what the operator is told about
        std::function<void(const std::string& folder)> damage;
    } damages[] = {
        {"the mark is a directory", mark,
         [&](const std::string& folder) {
             Poco::File(folder + "/" + mark).remove();
             Poco::File(folder + "/" + mark).createDirectory();
         }},
        {"the mark is cut short", mark,
         [&](const std::string& folder) {
             const std::string text = CoreDataFolder::ReadText(folder + "/" + mark);
             CoreDataFolder::WriteText(folder + "/" + mark, text.substr(0, text.size() - 3));
         }},
        {"a staged file is a directory", "Signal_ln.dat.tmp",
         [](const std::string& folder) {
             Poco::File(folder + "/Signal_ln.dat.tmp").remove();
             Poco::File(folder + "/Signal_ln.dat.tmp").createDirectory();
         }},
        {"a staged file is a symbolic link out of the folder", "Signal_ln.dat.tmp",
         [&](const std::string& folder) {
             Poco::File(folder + "/Signal_ln.dat.tmp").remove();
             ASSERT_EQ(0, ::symlink(outside.c_str(), (folder + "/Signal_ln.dat.tmp").c_str()));
         }},
    };
    std::vector<Opening> openings;
    std::vector<std::string> paths;
    std::vector<FolderListing> before;
    int suffix = 0;
    for (const auto& damaged : damages) {
        SCOPED_TRACE(damaged.legend);
        // A run of its own: a copy of a killed run's folder holds other files than the ones the run wrote.
        const std::string copy = KilledCopy("_d" + std::to_string(++suffix), kKilledAfterTheMark);
        ASSERT_FALSE(copy.empty());
        damaged.damage(MeasurementPath(copy));
        openings.push_back({copy, s_oldSteps, damaged.entry});
        paths.push_back(MeasurementPath(copy));
        before.push_back(ListFolder(paths.back()));
    }

    ExpectEachOpens(*s_folder, openings);
    const BatchRun refused = RunBatch(*s_folder, {"/input:" + openings[0].name});
    EXPECT_NE(0, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.errors.find(paths[0] + "/" + mark + " is a directory")) << refused.errors;
    // A mark that cannot be read is not known to be damaged, and is not called so.
    EXPECT_NE(std::string::npos, refused.errors.find("as the mark of its staged set cannot be read")) << refused.errors;
    EXPECT_EQ(std::string::npos, refused.errors.find("staged set is damaged")) << refused.errors;

    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ("", ListingChanges(before[i], ListFolder(paths[i]))) << damages[i].legend;
    EXPECT_EQ("a file outside the measurement", CoreDataFolder::ReadText(outside));
}

TEST_F(CoreUnsettledFolderTest, SettlingRemovesOnlyTheStaleFilesOfAStagingAndKeepsAUsersOwn)
{
    const std::string copy = CopyOf(*s_folder, s_measurement, "_st");
    const std::string path = MeasurementPath(copy);
    const std::vector<std::string> usersOwn = {"notes.tmp", "header.tmp", "events.xml.bak.tmp"};
    const std::vector<std::string> stale = {"header.xml.tmp", "Signal_ln.dat.tmp", "replace.pending.tmp",
                                            "events.xml.damaged.tmp"};
    for (const std::string& name : usersOwn)
        CoreDataFolder::WriteText(path + "/" + name, "the user's " + name);
    for (const std::string& name : stale)
        CoreDataFolder::WriteText(path + "/" + name, "left by a run that did not complete");

    ExpectEachOpens(*s_folder, {{copy, s_oldSteps, ""}});
    for (const std::string& name : stale)
        EXPECT_FALSE(Poco::File(path + "/" + name).exists()) << name << " is left";
    for (const std::string& name : stale)
        CoreDataFolder::WriteText(path + "/" + name, "left by a run that did not complete");
    const BatchRun replay = RunBatch(*s_folder, {"/input:" + copy});
    EXPECT_EQ(0, replay.exitCode) << replay.errors << replay.output;
    for (const std::string& name : stale)
        EXPECT_FALSE(Poco::File(path + "/" + name).exists()) << name << " is left";
    for (const std::string& name : usersOwn)
        EXPECT_EQ("the user's " + name, CoreDataFolder::ReadText(path + "/" + name)) << name;
}

namespace {

using FileSet = std::map<std::string, std::string>;

// More calls than a replacement of the shipped configuration's files makes: the kill points run out before.
const int kMostKillPoints = 120;
const char* const kToldNewSet = "opens with its new files";
const char* const kToldEarlierSet = "earlier files";
// A size that no field of 64 bits holds.
const char* const kSizeTooLarge = "9999999999999999999";

bool IsStagingEntry(const std::string& name)
{
    return name.size() > 4 && (name.compare(name.size() - 4, 4, ".tmp") == 0 || name.rfind("replace.", 0) == 0);
}

// What an open reads of each stored file of the folder: the stored file's bytes, or, where the earlier file is
// kept beside it ("<name>.old.tmp") and the folder is left unsettled with its earlier set, the kept one's;
// the names of the measurements made one placeholder, so that the sets of copies compare. names: the longest
// first.
FileSet Served(const std::string& folder, bool fromKept, const std::vector<std::string>& names)
{
    FileSet files;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        if (IsStagingEntry(it.name()) || !it->isFile())
            continue;
        const std::string kept = it.path().toString() + ".old.tmp";
        std::string bytes = CoreDataFolder::ReadText(fromKept && Poco::File(kept).exists() ? kept : it.path().toString());
        for (const std::string& name : names)
            for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at))
                bytes.replace(at, name.size(), "<name>");
        files[it.name()] = bytes;
    }
    return files;
}

std::string TwoDigits(int call)
{
    return (call < 10 ? "0" : "") + std::to_string(call);
}

// The number of a mark's first line that tells the size of what was written, made one no field holds; false
// where the folder has no mark of that form.
bool EditMarkSize(const std::string& mark)
{
    if (!Poco::File(mark).exists())
        return false;
    std::string text = CoreDataFolder::ReadText(mark);
    const std::size_t tab = text.find('\t');
    const std::size_t size = tab == std::string::npos ? tab : text.find(' ', tab) + 1;
    if (size == std::string::npos || size == 0)
        return false;
    text.replace(size, text.find(' ', size) - size, kSizeTooLarge);
    CoreDataFolder::WriteText(mark, text);
    return true;
}

}  // namespace

// A replay killed at each step of the commit of its files, the folder then copied as a backup copies it (every
// file under another inode), or its mark edited: each opens with one whole set, every stored file the earlier
// one's bytes or every one the new one's, and the operator is told which. Once the replay has begun to remove
// the earlier files it kept, the new set is the one served. A mark whose number no field holds is damage,
// named by its number, and the folder opens with its earlier set, nothing of it changed.
TEST_F(CoreUnsettledFolderTest, AFolderOfAReplayKilledAtAnyStepOpensWithOneWholeSetWhereverItWasCopiedOrItsMarkEdited)
{
    const std::string reference = CopyOf(*s_folder, s_measurement, "_r00");
    const BatchRun whole = RunBatch(*s_folder, {"/input:" + reference});
    ASSERT_EQ(0, whole.exitCode) << whole.errors << whole.output;

    struct Copy {
        std::string name;
        int call;
        bool edited;
        bool markEdited = false;  // an edited copy whose commit mark (not yet renamed "placed") was edited
        FolderListing before;
    };
    std::vector<Copy> copies;
    std::vector<std::string> names = {reference};
    bool ranToItsEnd = false;
    for (int call = 1; call <= kMostKillPoints && !ranToItsEnd; ++call) {
        const std::string killed = CopyOf(*s_folder, s_measurement, "_k" + TwoDigits(call));
        const BatchRun run = RunBatch(*s_folder, {"/input:" + killed}, KilledAtCall(*s_folder, killed, call));
        ranToItsEnd = run.exitCode == 0;
        ASSERT_TRUE(ranToItsEnd || run.exitCode == -SIGKILL) << "call " << call << ": " << run.errors << run.output;
        names.push_back(killed);
        for (const bool edited : {false, true}) {
            if (ranToItsEnd)
                break;
            const std::string copy = s_measurement + (edited ? "_e" : "_c") + TwoDigits(call);
            ASSERT_EQ(0, std::system(("cp -a '" + MeasurementPath(killed) + "' '" + MeasurementPath(copy) + "'").c_str()));
            Copy made{copy, call, edited, false, {}};
            if (edited)
                made.markEdited = EditMarkSize(MeasurementPath(copy) + "/replace.pending");
            if (edited && !made.markEdited)
                EditMarkSize(MeasurementPath(copy) + "/replace.placed");
            made.before = ListFolder(MeasurementPath(copy));
            copies.push_back(made);
            names.push_back(copy);
        }
    }
    ASSERT_TRUE(ranToItsEnd) << "the run was still killed at call " << kMostKillPoints;
    names.push_back(s_measurement);
    const FileSet oldSet = Served(MeasurementPath(s_measurement), false, names);
    const FileSet newSet = Served(MeasurementPath(reference), false, names);
    ASSERT_NE(oldSet, newSet);

    CoreProcess core(*s_folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    int servedNew = 0;
    int servedOld = 0;
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.name + (copy.edited ? ": killed, copied, its mark edited" : ": killed, copied") +
                     ", killed at call " + std::to_string(copy.call));
        const std::size_t toldBefore = gui.Notifications().size();
        pb::CommandOpenMeasurement open;
        open.set_measurementpath(copy.name);
        const pb::SuccessResponse answer = gui.Command(pb::mc_CommandOpenMeasurement, open);
        if (!answer.wasactionsuccessful()) {
            ADD_FAILURE() << "refused: " << (answer.has_failurereason() ? answer.failurereason().msgid() : "") << "\n"
                          << gui.NotificationText();
            ASSERT_TRUE(gui.WaitForState("HWStandby"));
            continue;
        }
        const int steps = OpenedSteps(gui);
        gui.Status();
        const std::string told = [&] {
            std::string text;
            for (std::size_t i = toldBefore; i < gui.Notifications().size(); ++i)
                text += gui.Notifications()[i] + "\n";
            return text;
        }();
        const bool unsettled = told.find(kUnsettledNotice) != std::string::npos;
        const FileSet served = Served(MeasurementPath(copy.name), unsettled, names);
        const bool isNew = served == newSet;
        EXPECT_TRUE(isNew || served == oldSet) << "a mixture of both sets is served\n" << told;
        EXPECT_EQ(isNew ? s_newSteps : s_oldSteps, steps) << told;
        // What the operator is told is what is served: the new set is always told; the earlier one wherever the
        // open changed or left anything of the replay.
        EXPECT_EQ(isNew, told.find(kToldNewSet) != std::string::npos) << told;
        EXPECT_FALSE(isNew && told.find(kToldEarlierSet) != std::string::npos) << told;
        (isNew ? servedNew : servedOld) += 1;
        if (copy.markEdited) {
            EXPECT_FALSE(isNew) << told;
            EXPECT_TRUE(unsettled) << told;
            EXPECT_NE(std::string::npos, told.find("damaged")) << told;
            EXPECT_NE(std::string::npos, told.find(std::string("size '") + kSizeTooLarge + "'")) << told;
            EXPECT_NE(std::string::npos, told.find("rename each <name>.old.tmp to <name>")) << told;
            EXPECT_EQ("", ListingChanges(copy.before, ListFolder(MeasurementPath(copy.name)))) << "the folder changed";
        } else {
            EXPECT_FALSE(unsettled) << told;
            for (Poco::DirectoryIterator it(MeasurementPath(copy.name)), end; it != end; ++it)
                EXPECT_FALSE(IsStagingEntry(it.name())) << it.name() << " is left";
        }
    }
    EXPECT_GT(servedNew, 0);
    EXPECT_GT(servedOld, 0);
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();

    // The batch processor refuses a damaged mark, naming the number and telling what to do.
    for (const Copy& copy : copies) {
        if (!copy.markEdited)
            continue;
        const BatchRun refused = RunBatch(*s_folder, {"/input:" + copy.name});
        EXPECT_NE(0, refused.exitCode);
        EXPECT_NE(std::string::npos, refused.errors.find(std::string("size '") + kSizeTooLarge + "'")) << refused.errors;
        EXPECT_NE(std::string::npos, refused.errors.find("rename each <name>.old.tmp to <name>")) << refused.errors;
        break;
    }
}
