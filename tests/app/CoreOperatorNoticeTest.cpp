// The real program tells the operator why a run ended: the notifications of a failed start, of a failure
// during the measurement or of a failed device reach every connected GUI, also one that asks only after the
// core has already returned to HW up, and one that connects only then, but none once the next run began. A
// full disk (a file-size limit on the core) at the start, during the measurement or at the final flush of its
// files ends the run with a reason that names each file that failed and the steps kept, the core keeps
// answering, and what was written opens in the evaluation core and replays in batch processing, every file
// ending at the same step; a start that failed leaves no folder. A device's replay file that is not there, or
// whose read fails, is named with the reason.
#include "support/FastTrolley.h"
#include "support/PreloadedCore.h"
#include "support/PseudoTerminal.h"
#include "support/RealCore.h"
#include "support/ReplayedMeasurement.h"

#include <Poco/Path.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>

using namespace realcore;

namespace {

// File-size limits of the core's files: smaller than header.xml; room for header.xml, the data files' heads
// and a second of records.
const long long kFullDiskAtStartBytes = 4000;
const long long kFullDiskDuringRunBytes = 19000;
// A failed run tells its reason and returns to HW up within this bound.
const int kReportBoundMs = 15000;
// The exit status of a core that ends from its fatal error.
const int kFatalErrorExit = 65;
// The serial port the tests point the receiver GPS01 at; the core finds its device through TVK_COM5.
const int kGpsComNumber = 5;

std::string SerialReceiver()
{
    return "<ConnectionInfo Enabled=\"1\" DeviceType=\"GPS\" Name=\"GPS01\" Type=\"RS232\"><Port>COM" +
           std::to_string(kGpsComNumber) +
           "</Port><Speed>115200</Speed><Sampling domain=\"TIME\" Units=\"Hz\">10</Sampling></ConnectionInfo>";
}

std::map<std::string, std::string> GpsPortAt(const std::string& devicePath)
{
    return {{"TVK_COM" + std::to_string(kGpsComNumber), devicePath}};
}
// The limit a core starts with when a test fills its disk later: far above anything a short run writes.
const long long kRoomyDiskBytes = 1LL << 30;
// A run that ended in an error has told why by the time it is back in HW up; this covers the status poll.
const int kToldAfterHwUpMs = 2000;
// The longest measurement that must fill the limit even on a busy machine.
const int kLongestFillingRunSeconds = 16;

// Waits until the core told why the run ended (in a notification it had not reported before) and came back
// to HW up.
void WaitUntilToldAndBackInHwUp(GuiOperator& gui, const std::string& reason, std::size_t toldBefore)
{
    EXPECT_TRUE(gui.WaitUntilTold(reason, kReportBoundMs, toldBefore)) << gui.NotificationText();
    ASSERT_TRUE(gui.WaitForState("HWUp", kReportBoundMs));
}

// The evaluation core opens the data folder's newest measurement.
void ExpectTheNewestMeasurementOpens(const CoreDataFolder& folder)
{
    ASSERT_FALSE(folder.Measurements().empty());
    CoreProcess evaluation(folder, "/eval");
    GuiOperator reader(evaluation);
    ASSERT_TRUE(reader.IsConnected());
    ASSERT_TRUE(reader.WaitForState("HWStandby"));
    reader.OpenMeasurement(Poco::Path(folder.Measurements().back()).getFileName());
    EXPECT_EQ(0, reader.Quit()) << evaluation.Output();
}

// Room for a few steps of the fastest growing data file (a camera profile channel, 3 KB a step).
const long long kRoomForAFewStepsBytes = 64 * 1024;
// A fast run writes its first records after the ring's 400 steps, some ten seconds; a busy machine is slower.
const int kFirstRecordsTimeoutMs = 120000;

// The largest data file of the measurement.
long long LargestDataFileBytes(const std::string& measurement)
{
    long long largest = 0;
    for (const std::string& file : DataFiles(measurement))
        largest = std::max(largest, static_cast<long long>(CoreDataFolder::ReadText(file).size()));
    return largest;
}

// The steps a stop after a failed write told the operator it kept; -1 when it told none.
int StepsToldKept(const GuiOperator& gui)
{
    std::smatch match;
    const std::string text = gui.NotificationText();
    if (!std::regex_search(text, match, std::regex("ends after the first ([0-9]+) steps, which all of them hold whole")))
        return -1;
    return std::stoi(match[1]);
}

// The newest measurement opens, every file ends at the steps the operator was told, and it replays.
void ExpectTheNewestMeasurementKeptTheToldSteps(const CoreDataFolder& folder, int stepsTold)
{
    ASSERT_NO_FATAL_FAILURE(ExpectTheNewestMeasurementOpens(folder));
    const std::string measurement = folder.Measurements().back();
    EXPECT_EQ(stepsTold, ExpectEveryFileAtTheSameStep(measurement));
    ExpectReplayedAtTheSameStep(folder, measurement);
}

}  // namespace

TEST(CoreOperatorNoticeTest, AStartRefusedForDiskSpaceReachesEveryConnectedGui)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<InitSpace Units=\"MB\">500</InitSpace>", "<InitSpace Units=\"MB\">900000000</InitSpace>");
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    GuiOperator quietGui(core);  // connected all along, asks only once the core is back in HW up
    ASSERT_TRUE(gui.IsConnected() && quietGui.IsConnected());
    gui.HwUp();
    gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
    WaitUntilToldAndBackInHwUp(gui, "Not enough disk space", 0);
    quietGui.Status();

    for (GuiOperator* told : {&gui, &quietGui}) {
        EXPECT_TRUE(told->WasTold("Error during start of measurement! Not enough disk space before MeasurementStart"))
            << told->NotificationText();
        // The operator learns which setting asks for the space.
        EXPECT_TRUE(told->WasTold("(<InitSpace> of " + folder.ConfigPath() + " asks for the requested space)"))
            << told->NotificationText();
    }
    // The status shows HW up while the core still takes the error; once it quits, the failed start is undone.
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    EXPECT_TRUE(folder.Measurements().empty()) << "a start refused for disk space leaves no folder";
}

TEST(CoreOperatorNoticeTest, ADiskFullAtStartEndsTheStartWithAReasonAndTheCoreKeepsAnswering)
{
    CoreDataFolder folder;
    // Every file the core writes, its log too, stops growing at this size: a disk that is full when the
    // measurement starts.
    CoreProcess core(folder, "/meas", {}, {}, kFullDiskAtStartBytes);
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::size_t toldBefore = gui.Notifications().size();
        const pb::SuccessResponse start =
            gui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), kReportBoundMs);
        ASSERT_TRUE(start.wasactionsuccessful()) << "attempt " << attempt;
        WaitUntilToldAndBackInHwUp(gui, "Error during start of measurement!", toldBefore);
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    // No header could be written: the evaluation would refuse such a folder.
    EXPECT_TRUE(folder.Measurements().empty()) << "a failed start left a folder";
}

TEST(CoreOperatorNoticeTest, ADiskThatFillsDuringAMeasurementEndsItWithAReasonAndKeepsWhatWasWritten)
{
    CoreDataFolder folder;
    int stepsTold = -1;
    {
        CoreProcess core(folder, "/meas", {}, {}, kFullDiskDuringRunBytes);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        // The records outgrow the limit when the measurement's steps are written. The simulated trolley
        // walks as fast as the machine lets its card thread run: on a busy machine a measurement of two
        // seconds may hold too few steps, and the operator measures longer.
        bool told = false;
        for (int seconds = 2; !told && seconds <= kLongestFillingRunSeconds; seconds *= 2) {
            const std::size_t toldBefore = gui.Notifications().size();
            gui.StartMeasurement();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            gui.Accepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement(), "CommandStopMeasurement");
            ASSERT_TRUE(gui.WaitForState("HWUp", kReportBoundMs)) << core.Output();
            told = gui.WaitUntilTold("cannot write", kToldAfterHwUpMs, toldBefore);
        }
        ASSERT_TRUE(told) << gui.NotificationText();
        stepsTold = StepsToldKept(gui);
        EXPECT_GT(stepsTold, 0) << gui.NotificationText();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ExpectTheNewestMeasurementKeptTheToldSteps(folder, stepsTold);
}

TEST(CoreOperatorNoticeTest, ADiskThatFillsWhileStepsAreWrittenStopsTheRunWithEveryFileAtTheSameStep)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    int stepsTold = -1;
    {
        CoreProcess core(folder, "/meas", {}, {}, kRoomyDiskBytes);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        ASSERT_EQ(1u, folder.Measurements().size());
        const std::string measurement = folder.Measurements().back();
        const int recordsBefore = 20;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstRecordsTimeoutMs);
        while (RecordsIn(measurement + "/Signal_ln.dat") < recordsBefore && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(RecordsIn(measurement + "/Signal_ln.dat"), recordsBefore) << "the measurement did not get that far";
        // The disk fills now, while each step's record is written: the core stops the run by itself.
        ASSERT_TRUE(core.ChangeFileSizeLimit(LargestDataFileBytes(measurement) + kRoomForAFewStepsBytes));
        ASSERT_TRUE(gui.WaitUntilTold("cannot write", kFirstRecordsTimeoutMs)) << gui.NotificationText();
        ASSERT_TRUE(gui.WaitForState("HWUp", kReportBoundMs));
        EXPECT_TRUE(gui.WaitUntilTold("Saver - Stop - every file of " + measurement, kToldAfterHwUpMs))
            << gui.NotificationText();
        stepsTold = StepsToldKept(gui);
        EXPECT_GE(stepsTold, recordsBefore) << gui.NotificationText();
        ASSERT_TRUE(core.ChangeFileSizeLimit(kRoomyDiskBytes));
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ExpectTheNewestMeasurementKeptTheToldSteps(folder, stepsTold);
}

TEST(CoreOperatorNoticeTest, ADiskThatFillsAtTheLastFlushOfAStopIsAnErrorNamingEachFile)
{
    CoreDataFolder folder;
    int stepsTold = -1;
    // The camera profiles' records (3 KB each) would reach their files while the run's records are handed
    // over; without them every record of a short run waits in its file's stream until the final flush.
    // The batch processor, which replays what the measurement stored, is set up the same way.
    for (const char* modeFolder : {"measurement", "postprocess"})
        for (const char* profile : {"pPowerProfileRight", "pPowerProfileLeft"})
            folder.ReplaceInConfig(std::string("SaveMask=\"0x0002\">") + profile,
                                   std::string("SaveMask=\"0x0000\">") + profile, modeFolder);
    {
        CoreProcess core(folder, "/meas", {}, {}, kRoomyDiskBytes);
        {
            GuiOperator gui(core);
            ASSERT_TRUE(gui.IsConnected());
            gui.HwUp();
            gui.StartMeasurement();
            // The ring is far from full: no record is in a file yet.
            ASSERT_TRUE(gui.WaitForAStepRecord(kReportBoundMs));
            // The disk is full now: the heads are in place, and no record may follow them.
            ASSERT_TRUE(core.ChangeFileSizeLimit(static_cast<long long>(kDataFileHeadBytes)));
            gui.Accepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement(), "CommandStopMeasurement");
            WaitUntilToldAndBackInHwUp(gui, "cannot write ", 0);
            EXPECT_TRUE(gui.WasTold("Error during stop of measurement! Saver - Stop - every file of " +
                                    folder.Measurements().back()))
                << gui.NotificationText();
            // Every data file of the steps had a record to write, and none could: each is named, with the
            // system's reason (the size limit stands for the full disk here).
            ASSERT_EQ(1u, folder.Measurements().size());
            for (const std::string& file : DataFiles(folder.Measurements().back())) {
                if (HoldsARecordPerStep(file)) {
                    EXPECT_TRUE(gui.WasTold("cannot write " + file + ": File too large")) << gui.NotificationText();
                }
            }
            stepsTold = StepsToldKept(gui);
            EXPECT_EQ(0, stepsTold) << gui.NotificationText();
        }
        // A GUI that connects after the run ended is told why it ended.
        GuiOperator lateGui(core);
        ASSERT_TRUE(lateGui.IsConnected());
        lateGui.Status();
        EXPECT_TRUE(lateGui.WasTold("Error during stop of measurement! Saver - Stop - every file of "))
            << lateGui.NotificationText();
        ASSERT_TRUE(core.ChangeFileSizeLimit(kRoomyDiskBytes));
        EXPECT_EQ(0, lateGui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    ExpectTheNewestMeasurementKeptTheToldSteps(folder, stepsTold);  // what the files kept: their heads
}

TEST(CoreOperatorNoticeTest, AGuiThatConnectsAfterAFailedStartIsToldWhy)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<InitSpace Units=\"MB\">500</InitSpace>", "<InitSpace Units=\"MB\">900000000</InitSpace>");
    CoreProcess core(folder, "/meas");
    {
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
        WaitUntilToldAndBackInHwUp(gui, "Not enough disk space", 0);
    }
    GuiOperator lateGui(core);
    ASSERT_TRUE(lateGui.IsConnected());
    lateGui.Status();
    EXPECT_TRUE(lateGui.WasTold("Error during start of measurement! Not enough disk space before MeasurementStart"))
        << lateGui.NotificationText();
    EXPECT_EQ(0, lateGui.QuitWhenAccepted()) << core.Output();
}

// The notifications of a run are kept for the operator until the next run begins; a GUI that stayed connected
// without asking learns nothing of the old run then, whose notifications with their old times would read as
// news of the new one.
TEST(CoreOperatorNoticeTest, AGuiThatDidNotAskDuringAFailedRunIsNotToldOfItOnceTheNextRunBegan)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas", {}, {}, kRoomyDiskBytes);
    GuiOperator gui(core);
    GuiOperator quietGui(core);  // connected all along, asks only once the next run measures
    ASSERT_TRUE(gui.IsConnected() && quietGui.IsConnected());
    gui.HwUp();
    // The disk is full when the first run starts: its start fails. The next one finds room again.
    ASSERT_TRUE(core.ChangeFileSizeLimit(kFullDiskAtStartBytes));
    gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
    WaitUntilToldAndBackInHwUp(gui, "Error during start of measurement!", 0);
    ASSERT_TRUE(core.ChangeFileSizeLimit(kRoomyDiskBytes));

    const pb::SuccessResponse start =
        gui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), kReportBoundMs);
    ASSERT_TRUE(start.wasactionsuccessful());
    ASSERT_TRUE(gui.WaitForState("Measuring", kReportBoundMs));
    const std::size_t toldBefore = quietGui.Notifications().size();
    quietGui.Status();
    EXPECT_FALSE(quietGui.WasTold("Error during start of measurement!", toldBefore)) << quietGui.NotificationText();
    gui.StopMeasurement();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// A device that fails tells the operator which device and why, in the notification's technical detail: a
// receiver whose serial port is not there when the hardware is switched up, and one that falls silent
// during a measurement.
TEST(CoreOperatorNoticeTest, ADeviceFaultTellsTheOperatorWhichDeviceFailedAndWhy)
{
    {
        SCOPED_TRACE("the receiver's port is not there");
        CoreDataFolder folder;
        folder.SetConnection("GPS01", SerialReceiver());
        CoreProcess core(folder, "/meas", GpsPortAt(folder.Path("no-such-port")));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        gui.Accepted(pb::mc_CommandHWUp, pb::CommandHWUp(), "CommandHWUp");
        EXPECT_TRUE(gui.WaitUntilTold("Error during device process data!", kReportBoundMs)) << core.Output();
        EXPECT_TRUE(gui.WasTold("Error during device process data! Device (GPS01) - RS232 CreateFile failed"))
            << gui.NotificationText();
        // The failure left the core in its fatal error: quit, it ends with its failure status.
        EXPECT_EQ(kFatalErrorExit, gui.QuitWhenAccepted()) << core.Output();
    }
    {
        SCOPED_TRACE("the receiver falls silent");
        CoreDataFolder folder;
        folder.SetConnection("GPS01", SerialReceiver());
        CPseudoTerminal silentReceiver;
        CoreProcess core(folder, "/meas", GpsPortAt(silentReceiver.SlavePath()));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        WaitUntilToldAndBackInHwUp(gui, "Fatal error during Device processing!", 0);
        EXPECT_TRUE(gui.WasTold("Fatal error during Device processing! Device (GPS01) - GPS Read timeout"))
            << gui.NotificationText();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
}

// A device replayed from a file reads it as the core reads every file of its data folder: a replay file that is
// not there is named, with why, when its device is set up: the card's as the core comes up (a replay once came
// up without its file and ended the first run on a missing record header), a camera's at HW up (once told
// without the file's name).
TEST(CoreOperatorNoticeTest, AReplayFileThatIsNotThereIsNamedWhenItsDeviceIsSetUp)
{
    const struct {
        const char* device;
        const char* deviceType;
        bool setUpAtHwUp;
    } replays[] = {{"BRX01", "BRX", false}, {"VNX01", "VNX", true}};
    for (const auto& replay : replays) {
        SCOPED_TRACE(replay.device);
        CoreDataFolder folder;
        const std::string missing = folder.Path(std::string("measurement/") + replay.device + ".replay");
        folder.SetConnection(replay.device, std::string("<ConnectionInfo Enabled=\"1\" DeviceType=\"") +
                                                replay.deviceType + "\" Name=\"" + replay.device +
                                                "\" Type=\"SIMULFILE\"><File Type=\"0\">" + missing +
                                                "</File><Sampling domain=\"TIME\" Units=\"Hz\">100</Sampling>"
                                                "</ConnectionInfo>");
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        if (replay.setUpAtHwUp) {
            ASSERT_TRUE(gui.WaitForState("HWStandby"));
            gui.Accepted(pb::mc_CommandHWUp, pb::CommandHWUp(), "CommandHWUp");
        }
        EXPECT_TRUE(gui.WaitUntilTold("Error during device process data!", kReportBoundMs)) << core.Output();
        EXPECT_TRUE(gui.WasTold("Device (" + std::string(replay.device) + ") - ")) << gui.NotificationText();
        EXPECT_TRUE(gui.WasTold("File not found: " + missing)) << gui.NotificationText();
        EXPECT_EQ(kFatalErrorExit, gui.QuitWhenAccepted()) << core.Output();
    }
}

// A replay file whose read fails midway (a bad sector) ends the device's replay with the file named and the
// system's reason; the failure is never taken for the end of the recording, after which the card would fall
// silent or the camera start its recording again, unseen.
TEST(CoreOperatorNoticeTest, AReplayFileWhoseReadFailsIsNamedWithTheReason)
{
    // Larger than a read of the replay's stream (64 KiB): records are left after the read that fails.
    const std::size_t kReplayBytes = 256 * 1024;
    // The read that fails: the card's first, which it makes once the run measures; the camera's second, after the
    // records that the set-up and the first profiles read.
    const struct {
        const char* device;
        const char* deviceType;
        const char* failingRead;
        const char* told;
    } replays[] = {{"BRX01", "BRX", "1", "BRXSim cannot read the replay file: "},
                   {"VNX01", "VNX", "2", "Varnex - error while reading simulation file! "}};
    for (const auto& replay : replays) {
        SCOPED_TRACE(replay.device);
        CoreDataFolder folder;
        const std::string fileName = std::string(replay.device) + ".replay";
        const std::string replayPath = folder.Path("measurement/" + fileName);
        CoreDataFolder::WriteText(replayPath, std::string(kReplayBytes, '\0'));
        folder.SetConnection(replay.device, std::string("<ConnectionInfo Enabled=\"1\" DeviceType=\"") +
                                                replay.deviceType + "\" Name=\"" + replay.device +
                                                "\" Type=\"SIMULFILE\"><File Type=\"0\">" + replayPath +
                                                "</File><Sampling domain=\"TIME\" Units=\"Hz\">100</Sampling>"
                                                "</ConnectionInfo>");
        CoreProcess core(folder, "/meas",
                         PreloadedInto(TVK_FAILING_READ, {{"TVK_TEST_FAIL_READ_OF", fileName},
                                                          {"TVK_TEST_FAIL_READ_WHILE", replayPath},
                                                          {"TVK_TEST_FAIL_READ_AT", replay.failingRead}}));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
        EXPECT_TRUE(gui.WaitUntilTold(std::string(replay.told) + "Cannot read file: read ", kReportBoundMs))
            << gui.NotificationText() << core.Output();
        EXPECT_TRUE(gui.WasTold(replayPath + ": Input/output error")) << gui.NotificationText();
        gui.QuitWhenAccepted();
    }
}
