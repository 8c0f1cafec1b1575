// The real program refuses a bad request of the GUI with a reason and stays usable: a measurement folder
// whose name holds control characters or names a file, and a failed auto-calibration start followed by a
// re-evaluation that cannot run. Afterwards the operator still measures or opens, and the core quits cleanly.
#include "support/RealCore.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <thread>

using namespace realcore;

namespace {

// A refused request returns within this bound; a core that dead-ends fails the test this soon.
const int kStateBoundMs = 15000;

std::string Reason(const pb::SuccessResponse& answer)
{
    return answer.has_failurereason() ? answer.failurereason().msgid() : "";
}

pb::SuccessResponse Open(GuiOperator& gui, const std::string& path)
{
    pb::CommandOpenMeasurement open;
    open.set_measurementpath(path);
    return gui.Command(pb::mc_CommandOpenMeasurement, open);
}

}  // namespace

TEST(CoreBadRequestTest, AnEvaluationCoreRefusesFoldersItCannotOpenAndStaysUsable)
{
    CoreDataFolder folder;
    CoreDataFolder::WriteText(folder.Path("data/not-a-measurement.txt"), "text");
    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));

    const struct {
        const char* legend;
        std::string path;
        std::string reason;
    } refused[] = {
        {"NUL first", std::string("\0abc", 4), "control character"},
        {"NUL inside", std::string("TVK_1\0/x", 8), "control character"},
        {"line break", "TVK\n1", "control character"},
        {"a file, not a folder", "not-a-measurement.txt", "Cannot open the measurement"},
        {"no such folder", "TVK_000000000000", "Cannot open the measurement"},
        {"bytes that are no UTF-8", "\xff\xfe\xfd", "Cannot open the measurement"},
    };
    for (const auto& request : refused) {
        const pb::SuccessResponse answer = Open(gui, request.path);
        EXPECT_FALSE(answer.wasactionsuccessful()) << request.legend;
        EXPECT_NE(std::string::npos, Reason(answer).find(request.reason)) << request.legend << ": " << Reason(answer);
        ASSERT_TRUE(gui.WaitForState("HWStandby", kStateBoundMs)) << request.legend;
    }
    EXPECT_TRUE(gui.WasTold("Error during opening of measurement!")) << gui.NotificationText();
    EXPECT_FALSE(gui.WasTold("Fatal error")) << gui.NotificationText();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

TEST(CoreBadRequestTest, AFailedAutoCalibrationStartAndAFailedReEvaluationLeaveTheCoreMeasuring)
{
    CoreDataFolder folder;
    CoreDataFolder::WriteText(folder.Path("data/not-a-measurement.txt"), "text");
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();

    // The shipped configuration calibrates no gauge channel: the start fails and the core returns to HW up.
    pb::CommandStartMeasurement autoCalibration = GuiOperator::ContinuousStart();
    autoCalibration.set_measurementmode(pb::autoCalibration);
    gui.Accepted(pb::mc_CommandStartMeasurement, autoCalibration, "CommandStartMeasurement");
    EXPECT_TRUE(gui.WaitUntilTold("unknown channel", kStateBoundMs)) << gui.NotificationText();
    ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs));

    pb::CommandReEvaluate reEvaluate;
    reEvaluate.set_reevaluatefilename("not-a-measurement.txt");
    *reEvaluate.mutable_userinfo() = GuiOperator::ContinuousStart().userinfo();
    const std::size_t toldBefore = gui.Notifications().size();
    const pb::SuccessResponse reEvaluation = gui.CommandUntilAccepted(pb::mc_CommandReEvaluate, reEvaluate, kStateBoundMs);
    EXPECT_TRUE(reEvaluation.wasactionsuccessful()) << "the re-evaluation starts, then fails: " << Reason(reEvaluation);
    EXPECT_TRUE(gui.WaitUntilTold("Error during start of measurement!", kStateBoundMs, toldBefore))
        << gui.NotificationText();
    ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs));
    EXPECT_FALSE(gui.WasTold("Fatal error")) << gui.NotificationText();

    const pb::SuccessResponse start =
        gui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), kStateBoundMs);
    ASSERT_TRUE(start.wasactionsuccessful()) << Reason(start);
    ASSERT_TRUE(gui.WaitForState("Measuring", kStateBoundMs));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    gui.StopMeasurement();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    ASSERT_EQ(1u, folder.Measurements().size()) << "the measurement gets a folder of its own";
}

TEST(CoreBadRequestTest, OpeningAStoredMeasurementTwiceAfterHwUpIsAnsweredBothTimes)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(std::chrono::seconds(1));
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string measurement = Poco::Path(folder.Measurements()[0]).getFileName();

    // The core answers once the measurement is open; a missing answer fails the GUI's read after its time-out.
    for (const char* attempt : {"first open", "second open closes the first"}) {
        const pb::SuccessResponse answer = Open(gui, measurement);
        EXPECT_TRUE(answer.wasactionsuccessful()) << attempt << ": " << Reason(answer);
    }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// Linux names files in bytes: a measurement folder whose name is no UTF-8 opens like any other, promptly.
TEST(CoreBadRequestTest, AnEvaluationCoreOpensAMeasurementFolderNamedInBytesThatAreNoUtf8)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.StartMeasurement();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        gui.StopMeasurement();
        ASSERT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string name = "\xff\xfe\xfd";
    Poco::File(folder.Measurements()[0]).renameTo(folder.Path("data/" + name));

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    const pb::SuccessResponse answer = Open(gui, name);
    EXPECT_TRUE(answer.wasactionsuccessful()) << Reason(answer) << "\n" << gui.NotificationText();
    EXPECT_NE(std::string::npos, gui.OfflineState().openedmeasurement().find(name));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// The operator's texts go into the measurement's header.xml, which XML cannot make carry most control
// characters: a start naming one is refused with the reason, and a measurement started with tabs and line
// breaks in its texts opens again.
TEST(CoreBadRequestTest, AStartWhoseTextsHoldControlCharactersIsRefusedAndEveryMeasurementReopens)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        const struct {
            const char* legend;
            std::string name;
            std::string note;
            std::string lineCode;
        } refused[] = {
            {"name", "Oper\x01tor", "note", "L1"},
            {"note", "Operator", "bell\x07", "L1"},
            {"line code", "Operator", "note", std::string("L\0001", 3)},
        };
        for (const auto& texts : refused) {
            pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
            start.mutable_userinfo()->set_name(texts.name);
            start.mutable_userinfo()->set_note(texts.note);
            pb::KeyValue* lineCode = start.mutable_userinfo()->add_customdata();
            lineCode->set_key("Line code");
            lineCode->set_value(texts.lineCode);
            const pb::SuccessResponse answer = gui.Command(pb::mc_CommandStartMeasurement, start);
            EXPECT_FALSE(answer.wasactionsuccessful()) << texts.legend;
            EXPECT_NE(std::string::npos, Reason(answer).find("control character")) << texts.legend << ": "
                                                                                   << Reason(answer);
            ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs)) << texts.legend;
        }

        pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
        start.mutable_userinfo()->set_name("Operator\tA");
        start.mutable_userinfo()->set_note("first line\r\nsecond line");
        gui.StartMeasurement(start);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        gui.StopMeasurement();
        ASSERT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size()) << "only the accepted start made a measurement";
    const std::string measurement = Poco::Path(folder.Measurements()[0]).getFileName();

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    const pb::SuccessResponse answer = Open(gui, measurement);
    EXPECT_TRUE(answer.wasactionsuccessful()) << Reason(answer) << "\n" << gui.NotificationText();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}
