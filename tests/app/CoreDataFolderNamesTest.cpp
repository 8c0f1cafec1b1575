// The real program on the shipped data folder: a name in a data folder is used only as the file the core
// expects. Under each name the core reads or writes in a measurement folder, and under cfg_zav.xml and its
// staged name in measurement/, the test puts what a user or another process might: a symbolic link and a hard
// link to a file outside the data folder (a copy of the file the name held, so that it can be served), a FIFO,
// a directory. The requests that touch the name (open and notes in an evaluation core, a batch run, a
// re-evaluation, a calibration save) are answered within seconds, refused naming the entry where they cannot
// be served, no file outside the data folder changes, and the core then quits on request.
#include "support/BatchRun.h"
#include "support/CalibrationGui.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace realcore;

namespace {

// Far more than any request takes: a core that waits on a FIFO takes for ever.
constexpr int kAnswerBoundMs = 15000;
constexpr int kBackToStandbyMs = 30000;

enum class Planted { SymbolicLink, HardLink, Fifo, Directory };

std::string Describe(Planted planted)
{
    switch (planted) {
    case Planted::SymbolicLink: return "a symbolic link out of the data folder";
    case Planted::HardLink: return "a hard link to a file outside";
    case Planted::Fifo: return "a FIFO";
    case Planted::Directory: return "a directory";
    }
    return "";
}

// The names a request touches in a measurement folder: the stored files, their staged names, the notes, the
// copy of a damaged events.xml and the commit mark of a replacement with its staged name.
const std::vector<std::string> kMeasurementNames = {
    "header.xml",         "header.ori",     "events.xml",         "Signal_ln.dat", "Channel_TVK_BRX01_ad_006.dat",
    "Notes.txt",          "header.xml.tmp", "header.ori.tmp",     "events.xml.tmp", "Signal_ln.dat.tmp",
    "events.xml.damaged", "replace.pending", "replace.pending.tmp"};

// Files outside the data folder, which nothing the core does may change.
class DecoyFolder {
public:
    DecoyFolder() : m_root(Poco::TemporaryFile::tempName()) { Poco::File(m_root).createDirectories(); }
    ~DecoyFolder() { Poco::File(m_root).remove(true); }
    DecoyFolder(const DecoyFolder&) = delete;
    DecoyFolder& operator=(const DecoyFolder&) = delete;

    std::string Add(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_root + "/" + name;
        CoreDataFolder::WriteText(path, bytes);
        m_written[name] = bytes;
        return path;
    }
    std::map<std::string, std::string> Contents() const
    {
        std::map<std::string, std::string> contents;
        for (Poco::DirectoryIterator it(m_root), end; it != end; ++it)
            contents[it.name()] = CoreDataFolder::ReadText(it.path().toString());
        return contents;
    }
    // The decoys whose bytes are no longer those written, and those that went or came.
    std::string Changed() const
    {
        const std::map<std::string, std::string> now = Contents();
        std::string changed;
        for (const auto& decoy : m_written) {
            const auto found = now.find(decoy.first);
            if (found == now.end() || found->second != decoy.second)
                changed += " " + decoy.first;
        }
        for (const auto& decoy : now)
            if (m_written.count(decoy.first) == 0)
                changed += " " + decoy.first + " (new)";
        return changed;
    }

private:
    std::string m_root;
    std::map<std::string, std::string> m_written;
};

// Puts the entry under the path; a link leads to a decoy holding what the name held (or a text of its own).
void Plant(const std::string& path, Planted planted, DecoyFolder& decoys, const std::string& decoyName)
{
    const bool held = Poco::File(path).exists();
    const std::string bytes = held ? CoreDataFolder::ReadText(path) : "decoy\n";
    if (held)
        Poco::File(path).remove(true);
    switch (planted) {
    case Planted::SymbolicLink:
        ASSERT_EQ(0, ::symlink(decoys.Add(decoyName, bytes).c_str(), path.c_str()));
        break;
    case Planted::HardLink:
        ASSERT_EQ(0, ::link(decoys.Add(decoyName, bytes).c_str(), path.c_str())) << "the test needs one file system";
        break;
    case Planted::Fifo:
        ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
        break;
    case Planted::Directory:
        Poco::File(path).createDirectories();
        break;
    }
}

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// What a refused request said: its reason and what the operator was told since.
std::string Said(const pb::SuccessResponse& answer, const GuiOperator& gui, std::size_t toldBefore)
{
    std::string said = Reason(answer);
    for (std::size_t i = toldBefore; i < gui.Notifications().size(); ++i)
        said += "\n" + gui.Notifications()[i];
    return said;
}

class CoreDataFolderNamesTest : public ::testing::TestWithParam<Planted> {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new CoreDataFolder();
        const std::string recorded = RecordMeasurement(*s_folder);
        if (!recorded.empty())
            s_template = Poco::Path(recorded).getFileName();
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(s_template.empty()) << "no measurement was recorded"; }
    void TearDown() override { EXPECT_EQ("", m_decoys.Changed()) << "files outside the data folder changed"; }

    // A copy of the recorded measurement with the entry planted under the name; the copy's name.
    std::string PlantedCopy(const std::string& request, std::size_t nameIndex)
    {
        const std::string suffix = "_" + request + "_" + std::to_string(static_cast<int>(GetParam())) + "_" +
                                   std::to_string(nameIndex);
        const std::string copy = CopyOf(*s_folder, s_template, suffix);
        Plant(s_folder->Path("data/" + copy + "/" + kMeasurementNames[nameIndex]), GetParam(), m_decoys, copy);
        return copy;
    }

    static CoreDataFolder* s_folder;
    static std::string s_template;
    DecoyFolder m_decoys;
};

CoreDataFolder* CoreDataFolderNamesTest::s_folder = nullptr;
std::string CoreDataFolderNamesTest::s_template;

}  // namespace

// The evaluation core opens each folder and takes notes for it: each answer comes within seconds, and a
// refusal names the entry it could not serve.
TEST_P(CoreDataFolderNamesTest, OpenAndNotes)
{
    CoreProcess core(*s_folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    for (std::size_t i = 0; i < kMeasurementNames.size(); ++i) {
        const std::string& name = kMeasurementNames[i];
        SCOPED_TRACE(name + " is " + Describe(GetParam()));
        const std::string copy = PlantedCopy("open", i);
        std::size_t toldBefore = gui.Notifications().size();
        auto asked = std::chrono::steady_clock::now();
        const pb::SuccessResponse opened = Open(gui, copy);
        EXPECT_LT(MillisecondsSince(asked), kAnswerBoundMs) << "the open";
        if (!opened.wasactionsuccessful()) {
            EXPECT_NE(std::string::npos, Said(opened, gui, toldBefore).find(name)) << Said(opened, gui, toldBefore);
            ASSERT_TRUE(gui.WaitForState("HWStandby", kBackToStandbyMs));
            continue;
        }
        toldBefore = gui.Notifications().size();
        asked = std::chrono::steady_clock::now();
        const pb::SuccessResponse noted = SetNotes(gui, "notes of " + copy);
        EXPECT_LT(MillisecondsSince(asked), kAnswerBoundMs) << "the notes";
        if (!noted.wasactionsuccessful()) {
            EXPECT_EQ("Notes.txt", name) << "the notes are refused for another name: " << Said(noted, gui, toldBefore);
            EXPECT_NE(std::string::npos, Said(noted, gui, toldBefore).find(name)) << Said(noted, gui, toldBefore);
        }
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted(kAnswerBoundMs)) << core.Output();
}

// The batch processor replays each folder: it ends within seconds, and a refusal names the entry.
TEST_P(CoreDataFolderNamesTest, BatchRun)
{
    for (std::size_t i = 0; i < kMeasurementNames.size(); ++i) {
        const std::string& name = kMeasurementNames[i];
        SCOPED_TRACE(name + " is " + Describe(GetParam()));
        const std::string copy = PlantedCopy("batch", i);
        const auto started = std::chrono::steady_clock::now();
        const BatchRun run = RunBatch(*s_folder, {"/input:" + copy});
        EXPECT_LT(MillisecondsSince(started), kBatchRunTimeoutMs);
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 65) << run.exitCode << "\n" << run.errors;
        if (run.exitCode != 0) {
            EXPECT_NE(std::string::npos, run.errors.find(name)) << run.errors;
        }
    }
}

// The measurement core re-evaluates each folder: the request is answered within seconds, the core comes back to
// HW up, and a re-evaluation that fails tells the operator the entry.
TEST_P(CoreDataFolderNamesTest, ReEvaluation)
{
    CoreProcess core(*s_folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    for (std::size_t i = 0; i < kMeasurementNames.size(); ++i) {
        const std::string& name = kMeasurementNames[i];
        SCOPED_TRACE(name + " is " + Describe(GetParam()));
        const std::string copy = PlantedCopy("reevaluation", i);
        const std::size_t toldBefore = gui.Notifications().size();
        const auto asked = std::chrono::steady_clock::now();
        pb::SuccessResponse answer = ReEvaluate(gui, copy);
        EXPECT_LT(MillisecondsSince(asked), kAnswerBoundMs) << "the re-evaluation";
        // The status may still show HW up before the threads took the last replay up: its end is awaited
        // by asking again while the core says it is still on its way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBackToStandbyMs);
        while (!answer.wasactionsuccessful() && Reason(answer).find("System cannot change state") == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            answer = ReEvaluate(gui, copy);
        }
        if (!answer.wasactionsuccessful()) {
            EXPECT_NE(std::string::npos, Said(answer, gui, toldBefore).find(name)) << Said(answer, gui, toldBefore);
            continue;
        }
        // The replay runs and the core returns to HW up; a failure on the way is told.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(gui.WaitForState("HWUp", kBackToStandbyMs));
        gui.Status();
        const std::string said = Said(answer, gui, toldBefore);
        if (said.find("Error") != std::string::npos) {
            EXPECT_NE(std::string::npos, said.find(name)) << said;
        }
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted(kAnswerBoundMs)) << core.Output();
}

namespace {

// What an entry is and which one, taken from the entry itself (a FIFO is never opened).
std::string EntryIdentity(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return "absent";
    return std::to_string(info.st_mode) + " " + std::to_string(info.st_ino);
}

}  // namespace

// The calibration core saves cfg_zav.xml with the entry under its name or under "cfg_zav.xml.part": a core
// whose cfg_zav.xml is no file ends at once, naming it; a save is answered within seconds and never writes
// outside. Each save stages under a name of its own, so an entry under "cfg_zav.xml.part" is no staged file of
// any save: the save goes on and leaves that entry as it is.
TEST_P(CoreDataFolderNamesTest, CalibrationSave)
{
    for (const std::string name : {"cfg_zav.xml", "cfg_zav.xml.part"}) {
        SCOPED_TRACE(name + " is " + Describe(GetParam()));
        CoreDataFolder folder;
        Plant(folder.Path("measurement/" + name), GetParam(), m_decoys, "calibration_" + name);
        const std::string plantedEntry = EntryIdentity(folder.Path("measurement/" + name));
        CoreProcess core(folder, "/calib", {}, {}, CoreProcess::kNoFileSizeLimit, true);
        const bool noFile = name == "cfg_zav.xml" && (GetParam() == Planted::Fifo || GetParam() == Planted::Directory);
        if (noFile) {
            EXPECT_NE(0, core.WaitForExit(kAnswerBoundMs)) << "a core without its cfg_zav.xml";
            EXPECT_NE(std::string::npos, core.ErrorOutput().find(name)) << core.ErrorOutput();
            continue;
        }
        CalibrationGui gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.Operator().WaitForState("HWStandby"));
        ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Running"));
        const auto asked = std::chrono::steady_clock::now();
        const pb::SuccessResponse saved = gui.Save();
        EXPECT_LT(MillisecondsSince(asked), kAnswerBoundMs) << "the save";
        const bool linkOut = name == "cfg_zav.xml" && GetParam() == Planted::SymbolicLink;
        EXPECT_EQ(!linkOut, saved.wasactionsuccessful()) << ReasonOf(saved);
        if (name == "cfg_zav.xml.part") {
            EXPECT_EQ(plantedEntry, EntryIdentity(folder.Path("measurement/" + name))) << "a save took the entry";
        }
        if (!saved.wasactionsuccessful()) {
            EXPECT_NE(std::string::npos, ReasonOf(saved).find(name)) << ReasonOf(saved);
        } else {
            struct stat entry {};
            ASSERT_EQ(0, ::lstat(folder.ConfigPath().c_str(), &entry));
            EXPECT_TRUE(S_ISREG(entry.st_mode));
            EXPECT_EQ(1u, entry.st_nlink) << "the saved cfg_zav.xml shares its bytes with a file outside";
        }
        gui.StopWhenAccepted();
        EXPECT_EQ(0, gui.Operator().QuitWhenAccepted(kAnswerBoundMs)) << core.Output();
    }
}

namespace {

std::string KindName(const ::testing::TestParamInfo<Planted>& info)
{
    const char* const names[] = {"SymbolicLink", "HardLink", "Fifo", "Directory"};
    return names[static_cast<int>(info.param)];
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Entries, CoreDataFolderNamesTest,
                         ::testing::Values(Planted::SymbolicLink, Planted::HardLink, Planted::Fifo, Planted::Directory),
                         KindName);

// A second process that keeps putting symbolic and hard links under the staged names while a batch run stages
// its files makes the run fail or not, but never changes a file outside the data folder.
TEST(CoreDataFolderStagingRaceTest, LinksPlantedDuringABatchRunChangeNothingOutside)
{
    CoreDataFolder folder;
    const std::string measurement = RecordMeasurement(folder);
    ASSERT_FALSE(measurement.empty());
    DecoyFolder decoys;
    const std::string victim = decoys.Add("victim", "a file outside the data folder\n");
    std::vector<std::string> staged;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it)
        staged.push_back(it.path().toString() + ".tmp");
    std::atomic<bool> planting{true};
    std::thread planter([&] {
        for (int round = 0; planting; ++round)
            for (const std::string& name : staged) {
                ::unlink(name.c_str());
                if (round % 2 == 0)
                    (void)::symlink(victim.c_str(), name.c_str());
                else
                    (void)::link(victim.c_str(), name.c_str());
            }
    });
    const BatchRun run = RunBatch(folder, {"/input:" + Poco::Path(measurement).getFileName()});
    planting = false;
    planter.join();
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 65) << run.exitCode << "\n" << run.errors;
    EXPECT_EQ("", decoys.Changed()) << run.errors;
}
