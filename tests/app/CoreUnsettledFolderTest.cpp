// Settling a measurement folder before it is read touches only the names a staging makes: the stale staged
// files of a run that did not complete go, a user's own "*.tmp" files stay, whether the evaluation core opens
// the folder or the batch processor rewrites it.
#include "support/BatchRun.h"
#include "support/RealCore.h"
#include "support/StoredDataFiles.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <string>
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

// The steps the evaluation core reports for the opened measurement.
int OpenedSteps(GuiOperator& gui)
{
    const auto info = gui.Client().Ask<pb::ResponseMeasurementInfo>(
        pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo);
    for (const pb::SignalInfo& signal : info.signalinfo())
        if (signal.signalkey().signalid() == "ln")
            return static_cast<int>(signal.numberofsamples());
    return -1;
}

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
    // One measurement for every test: recorded, and its signal files cut (the old set).
    static void SetUpTestSuite()
    {
        s_folder = new CoreDataFolder();
        const std::string recorded = RecordMeasurement(*s_folder, kMeasuredTime);
        ASSERT_FALSE(recorded.empty());
        s_measurement = Poco::Path(recorded).getFileName();
        s_newSteps = RecordsIn(recorded + "/Signal_ln.dat");
        CutStepsFromDataFiles(recorded, "Signal_", kStepsCutFromSignals);
        s_oldSteps = RecordsIn(recorded + "/Signal_ln.dat");
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override
    {
        if (s_measurement.empty())
            GTEST_SKIP() << "the measurement of every test could not be prepared";
    }

    static std::string MeasurementPath(const std::string& name) { return s_folder->Path("data/" + name); }

    static CoreDataFolder* s_folder;
    static std::string s_measurement;
    static int s_newSteps;
    static int s_oldSteps;
};

CoreDataFolder* CoreUnsettledFolderTest::s_folder = nullptr;
std::string CoreUnsettledFolderTest::s_measurement;
int CoreUnsettledFolderTest::s_newSteps = 0;
int CoreUnsettledFolderTest::s_oldSteps = 0;

}  // namespace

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
