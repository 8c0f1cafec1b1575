// The real program replaces cfg_zav.xml, by a calibration save or by the acceptance of an automatic
// calibration, the one way: written beside the file, loaded back by the cores' loader, renamed over it. A
// cfg_zav.xml that is a link to a file inside the data folder stays a link, the file keeps its mode, saves
// from two GUIs at once are each answered and leave a whole file, or are each refused within one bound while
// another process keeps the file locked, two cores that share one file through a link save it in turn, and a
// result the loader refuses leaves the old file as it was. The backup copy a calibration start makes has the
// mode of cfg_zav.xml and is whole or not there.
#include "support/AutomaticCalibration.h"
#include "support/CalibrationGui.h"
#include "support/FileLockHeldElsewhere.h"
#include "support/FolderListing.h"
#include "support/RealCore.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace realcore;

namespace {

constexpr int kSavesPerGui = 15;

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool IsLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The names of measurement/ that no save may leave behind.
std::vector<std::string> StagedLeftIn(const CoreDataFolder& folder)
{
    return StagedReplacementsIn(folder.Path("measurement"));
}

// A calibration core on the folder: its calibration started, ready to save.
void StartCalibration(CalibrationGui& gui)
{
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.Operator().WaitForState("HWStandby"));
    ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));
}

void StopAndQuit(CalibrationGui& gui, CoreProcess& core)
{
    gui.StopWhenAccepted();
    EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
}

// The configuration on disk is whole: a new calibration core starts on it.
void ExpectACalibrationCoreStartsOn(const CoreDataFolder& folder)
{
    CoreProcess core(folder, "/calib");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    EXPECT_TRUE(gui.WaitForState("HWStandby")) << core.Output();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// What the saves of a run came to: how many were accepted and refused, and the last reason for a refusal.
struct S_SaveRun {
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::string lastRefusal;
};

// Saves from each GUI, all at the same moment, each on a thread of its own; the time given bounds a run that
// hangs.
void SaveAtOnce(const std::vector<CalibrationGui*>& guis, int savesPerGui, S_SaveRun& run,
                std::chrono::seconds longest = std::chrono::seconds(120))
{
    const auto deadline = std::chrono::steady_clock::now() + longest;
    std::mutex refusalMutex;
    std::vector<std::thread> savers;
    for (CalibrationGui* gui : guis)
        savers.emplace_back([&, gui] {
            for (int i = 0; i < savesPerGui && std::chrono::steady_clock::now() < deadline; ++i) {
                const pb::SuccessResponse saved = gui->Save();
                if (saved.wasactionsuccessful()) {
                    ++run.accepted;
                } else {
                    ++run.refused;
                    const std::lock_guard<std::mutex> lock(refusalMutex);
                    run.lastRefusal = ReasonOf(saved);
                }
            }
        });
    for (std::thread& saver : savers)
        saver.join();
}

}  // namespace

// One configuration shared through a link: the save writes the file the link names and the link stays; the
// file (it holds Cfg/Password) keeps its mode 0600.
TEST(CoreCfgZavReplacementTest, ALinkInsideTheDataFolderStaysAndTheModeIsKept)
{
    CoreDataFolder folder;
    Poco::File(folder.Path("shared")).createDirectories();
    const std::string shared = folder.Path("shared/cfg_zav.xml");
    Poco::File(folder.ConfigPath()).renameTo(shared);
    ASSERT_EQ(0, ::chmod(shared.c_str(), 0600));
    ASSERT_EQ(0, ::symlink("../shared/cfg_zav.xml", folder.ConfigPath().c_str()));

    CoreProcess core(folder, "/calib");
    CalibrationGui gui(core);
    StartCalibration(gui);
    const std::string channel = gui.FirstChannel();
    ASSERT_TRUE(gui.SetKQ(channel.empty() ? "lnr" : channel, 2.5, 7).wasactionsuccessful());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const pb::SuccessResponse saved = gui.Save();
    EXPECT_TRUE(saved.wasactionsuccessful()) << ReasonOf(saved);
    StopAndQuit(gui, core);

    EXPECT_TRUE(IsLink(folder.ConfigPath())) << "the link became a plain file";
    EXPECT_NE(std::string::npos, CoreDataFolder::ReadText(shared).find("<k>2.500000E+00</k>"))
        << "the shared file keeps its old contents";
    EXPECT_EQ(0600u, ModeOf(shared));
    EXPECT_TRUE(StagedLeftIn(folder).empty());
}

// Two GUIs save again and again at the same time: every save is answered, nothing staged is left, and the
// file on disk is whole: a new calibration core starts on it.
TEST(CoreCfgZavReplacementTest, SavesFromTwoGuisAtOnceAreEachAnsweredAndLeaveAWholeFile)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/calib");
        CalibrationGui first(core);
        CalibrationGui second(core);
        StartCalibration(first);
        S_SaveRun run;
        SaveAtOnce({&first, &second}, kSavesPerGui, run);
        EXPECT_EQ(0, run.refused.load()) << run.lastRefusal;
        StopAndQuit(first, core);
    }
    EXPECT_TRUE(StagedLeftIn(folder).empty());
    ExpectACalibrationCoreStartsOn(folder);
}

namespace {

// What one save came to, and how long its answer took from when it was sent.
struct S_TimedSave {
    pb::SuccessResponse answer;
    std::chrono::milliseconds took{0};
};

// One save from each GUI, all sent at the same moment.
std::vector<S_TimedSave> SaveOnceEach(const std::vector<CalibrationGui*>& guis)
{
    std::vector<S_TimedSave> saves(guis.size());
    std::vector<std::thread> savers;
    const auto sent = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < guis.size(); ++i)
        savers.emplace_back([&, i] {
            saves[i].answer = guis[i]->Save();
            saves[i].took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        });
    for (std::thread& saver : savers)
        saver.join();
    return saves;
}

}  // namespace

// Another process keeps cfg_zav.xml locked. Saves from two GUIs at once each wait at most the one bound of a
// save (10 s, for the other process and for the other save of this core together): both are refused by then,
// saying the file is kept locked (to the GUI and in the log), and the file stays as it was. Once the other
// process lets go, a save is taken.
TEST(CoreCfgZavReplacementTest, SavesFromTwoGuisBehindALockHeldElsewhereAreEachRefusedWithinOneBound)
{
    constexpr long long kBoundAndSlackMs = 15000;
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib");
    CalibrationGui first(core);
    CalibrationGui second(core);
    StartCalibration(first);
    const std::string before = folder.ReadConfig();

    CFileLockHeldElsewhere otherProcess(folder.ConfigPath());
    for (const S_TimedSave& save : SaveOnceEach({&first, &second})) {
        EXPECT_FALSE(save.answer.wasactionsuccessful()) << "a save went past the lock held elsewhere";
        EXPECT_NE(std::string::npos, ReasonOf(save.answer).find("cfg_zav.xml is kept locked by another "))
            << ReasonOf(save.answer);
        EXPECT_LT(save.took.count(), kBoundAndSlackMs)
            << "ms: the save waited longer than one bound; " << ReasonOf(save.answer);
    }
    EXPECT_EQ(before, folder.ReadConfig()) << "a refused save changed cfg_zav.xml";
    EXPECT_TRUE(StagedLeftIn(folder).empty());

    otherProcess.LetGo();
    const pb::SuccessResponse saved = second.Save();
    EXPECT_TRUE(saved.wasactionsuccessful()) << ReasonOf(saved);
    EXPECT_NE(before, folder.ReadConfig()) << "the save after the lock was let go wrote nothing";
    StopAndQuit(first, core);
    EXPECT_NE(std::string::npos, folder.MainLogText("CALIB").find("cfg_zav.xml is kept locked by another "))
        << "the refusals are not in the log";
}

namespace {

// A core on a file system that answers a lock on cfg_zav.xml with the error.
std::map<std::string, std::string> LockOfConfigurationRefusedWith(const CoreDataFolder& folder, int error)
{
    char real[PATH_MAX];
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TVK_FAILING_FILE_LOCK},
            {"TVK_TEST_FLOCK_FAILS_ON", ::realpath(folder.ConfigPath().c_str(), real) != nullptr ? real : ""},
            {"TVK_TEST_FLOCK_ERRNO", std::to_string(error)},
            // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
            {"ASAN_OPTIONS",
             std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace

// A file system that does not lock files (a network share without its lock service: "No locks available", or
// one that knows no locks: "Operation not supported") keeps no save from being taken: the saves of this core are
// still served in turn, and the log says once that another process's saves are not kept out. Any other failure
// of the lock refuses the save with the system's reason, and cfg_zav.xml stays as it was.
TEST(CoreCfgZavReplacementTest, ALockTheFileSystemRefusesIsSaidOnceOrRefusesTheSaveWithItsReason)
{
    const struct {
        const char* legend;
        int error;
        bool saved;
    } cases[] = {
        {"no locks available", ENOLCK, true},
        {"locks not supported", EOPNOTSUPP, true},
        {"an input/output error", EIO, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        CoreDataFolder folder;
        const std::string before = folder.ReadConfig();
        {
            CoreProcess core(folder, "/calib", LockOfConfigurationRefusedWith(folder, test.error));
            CalibrationGui gui(core);
            StartCalibration(gui);
            for (int save = 0; save < 2; ++save) {
                const pb::SuccessResponse answer = gui.Save();
                EXPECT_EQ(test.saved, answer.wasactionsuccessful()) << ReasonOf(answer);
                if (!test.saved) {
                    EXPECT_NE(std::string::npos, ReasonOf(answer).find("flock " + folder.ConfigPath() + ": " +
                                                                        std::strerror(test.error)))
                        << ReasonOf(answer);
                }
            }
            StopAndQuit(gui, core);
        }
        EXPECT_EQ(test.saved, before != folder.ReadConfig());
        EXPECT_TRUE(StagedLeftIn(folder).empty());
        const std::string said = "the file system does not lock files";
        EXPECT_EQ(test.saved ? 1u : 0u, Occurrences(folder.MainLogText("CALIB"), said)) << folder.MainLogText("CALIB");
    }
}

// Two calibration cores, each on a data folder of its own with its own locks, share one cfg_zav.xml: folder B
// lies inside folder A, and A's cfg_zav.xml is a link to B's. Their saves at the same moment are served one
// after the other: none is refused, the shared file is whole, A's name stays a link, and neither folder keeps
// a staged file.
TEST(CoreCfgZavReplacementTest, TwoCoresSavingOneSharedFileAtOnceAreServedInTurn)
{
    constexpr int kSavesPerCore = 50;
    CoreDataFolder outer;
    CoreDataFolder inner(outer.Path("temp/B"));
    Poco::File(outer.ConfigPath()).remove();
    ASSERT_EQ(0, ::symlink("../temp/B/measurement/cfg_zav.xml", outer.ConfigPath().c_str()));
    {
        CoreProcess outerCore(outer, "/calib");
        CoreProcess innerCore(inner, "/calib");
        CalibrationGui outerGui(outerCore);
        CalibrationGui innerGui(innerCore);
        StartCalibration(outerGui);
        StartCalibration(innerGui);
        S_SaveRun run;
        SaveAtOnce({&outerGui, &innerGui}, kSavesPerCore, run);
        EXPECT_EQ(0, run.refused.load()) << run.lastRefusal;
        EXPECT_EQ(2 * kSavesPerCore, run.accepted + run.refused) << "the saves did not all end in time";
        StopAndQuit(outerGui, outerCore);
        StopAndQuit(innerGui, innerCore);
    }
    EXPECT_TRUE(IsLink(outer.ConfigPath())) << "the link became a plain file";
    EXPECT_TRUE(StagedLeftIn(outer).empty());
    EXPECT_TRUE(StagedLeftIn(inner).empty());
    ExpectACalibrationCoreStartsOn(outer);
}

// Accepting a result is a save like any other: a result that the loader refuses is refused, with the reason,
// and cfg_zav.xml stays byte for byte; a good one replaces it whole and keeps its mode.
TEST(CoreCfgZavReplacementTest, AnAcceptedAutomaticCalibrationIsReadBackAndPutInPlaceWhole)
{
    CoreDataFolder folder;
    AllowAutomaticCalibration(folder);
    ASSERT_EQ(0, ::chmod(folder.ConfigPath().c_str(), 0600));
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();

    const std::string damagedResult = RunAutomaticCalibration(gui, folder);
    ASSERT_FALSE(damagedResult.empty()) << gui.NotificationText();
    const std::string before = folder.ReadConfig();
    const std::string result = CoreDataFolder::ReadText(damagedResult);
    CoreDataFolder::WriteText(damagedResult, result.substr(0, result.size() / 2));
    const pb::SuccessResponse refused = Respond(gui, "acceptAutoCalibrationResult");
    EXPECT_FALSE(refused.wasactionsuccessful()) << "a cut result was accepted";
    EXPECT_NE(std::string::npos, ReasonOf(refused).find("cfg_zav.xml")) << ReasonOf(refused);
    EXPECT_EQ(before, folder.ReadConfig()) << "the refused result changed cfg_zav.xml";
    EXPECT_TRUE(StagedLeftIn(folder).empty());
    ASSERT_TRUE(gui.WaitForState("HWUp"));
    Poco::File(damagedResult).remove();

    const std::string goodResult = RunAutomaticCalibration(gui, folder);
    ASSERT_FALSE(goodResult.empty()) << gui.NotificationText();
    const pb::SuccessResponse accepted = Respond(gui, "acceptAutoCalibrationResult");
    EXPECT_TRUE(accepted.wasactionsuccessful()) << ReasonOf(accepted);
    EXPECT_EQ(CoreDataFolder::ReadText(goodResult), folder.ReadConfig());
    EXPECT_EQ(0600u, ModeOf(folder.ConfigPath()));
    EXPECT_TRUE(StagedLeftIn(folder).empty());
    ASSERT_TRUE(gui.WaitForState("HWUp"));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

namespace {

// The files of measurement/ beside cfg_zav.xml that a calibration start made: its backup copies.
std::vector<std::string> BackupsIn(const CoreDataFolder& folder, const std::vector<std::string>& before)
{
    std::vector<std::string> made;
    for (Poco::DirectoryIterator it(folder.Path("measurement")), end; it != end; ++it)
        if (std::find(before.begin(), before.end(), it.name()) == before.end())
            made.push_back(it.path().toString());
    return made;
}

std::vector<std::string> NamesIn(const std::string& path)
{
    std::vector<std::string> names;
    Poco::File(path).list(names);
    return names;
}

}  // namespace

// A calibration start copies cfg_zav.xml beside it first. The copy is no wider than its original (the file
// holds Cfg/Password), and a copy that cannot be made whole (a file-size limit below the file's size) is not
// left cut short: no copy and no staged file remain.
TEST(CoreCfgZavReplacementTest, TheBackupCopyKeepsTheModeAndIsWholeOrNotThere)
{
    const struct {
        const char* legend;
        long long fileSizeLimit;  // set once the core runs
        bool whole;
    } kCases[] = {{"room enough", CoreProcess::kNoFileSizeLimit, true}, {"a file-size limit", 5000, false}};
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.legend);
        CoreDataFolder folder;
        ASSERT_EQ(0, ::chmod(folder.ConfigPath().c_str(), 0600));
        const std::string original = folder.ReadConfig();
        ASSERT_GT(original.size(), 5000u);
        const std::vector<std::string> before = NamesIn(folder.Path("measurement"));
        const long long startLimit = test.whole ? CoreProcess::kNoFileSizeLimit : 1LL << 30;
        CoreProcess core(folder, "/calib", {}, {}, startLimit);
        CalibrationGui gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.Operator().WaitForState("HWStandby"));
        if (!test.whole) {
            ASSERT_TRUE(core.ChangeFileSizeLimit(test.fileSizeLimit));
        }
        gui.Start();
        if (test.whole)
            ASSERT_TRUE(gui.WaitFor("Running"));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::vector<std::string> backups = BackupsIn(folder, before);
        if (test.whole) {
            ASSERT_EQ(1u, backups.size());
            EXPECT_EQ(0600u, ModeOf(backups[0])) << backups[0];
            EXPECT_EQ(original, CoreDataFolder::ReadText(backups[0]));
        } else {
            std::string left;
            for (const std::string& backup : backups)
                left += backup + " (" + std::to_string(CoreDataFolder::ReadText(backup).size()) + " bytes) ";
            EXPECT_TRUE(backups.empty()) << left;
            ASSERT_TRUE(core.ChangeFileSizeLimit(1LL << 30));
        }
        if (test.whole) {
            // The calibration may show "Running" before the core has finished its change to measuring, which
            // refuses a stop until then.
            const pb::SuccessResponse stopped = gui.StopWhenAccepted();
            EXPECT_TRUE(stopped.wasactionsuccessful()) << stopped.DebugString();
        } else {
            // A start that cannot keep a copy of the calibration never measures: the hardware stands by.
            EXPECT_TRUE(gui.Operator().WaitForState("HWStandby")) << core.Output();
        }
        EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
    }
}
