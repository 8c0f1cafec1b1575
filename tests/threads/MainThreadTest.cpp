// The supervision thread over the trolley model with the tests' small chain and the shipped configuration:
// what each run mode starts, the wait for Quit, the stop request, a configuration error that leaves the
// GUI server running, and the refusal of enabled cameras.
#include "FakeGuiClient.h"
#include "GuiTestModel.h"
#include "LogLines.h"

#include "threads/MainThread.h"

#include "devices/VarnexThread.h"

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <Poco/String.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

using namespace guitest;
namespace pb = zav::protobuf;

namespace {

// Limits both the wait for HwStandBy and the wait for the thread's end to 20 s, so a start or quit
// that hangs fails its expectation; the join in TearDown has no limit.
const int kStartUpLimitMs = 20000;

class TestMainThread : public CMainThread {
public:
    // Port 0 lets the system choose a free port in every run mode, so a test has to take the real
    // address from GetGuiServer().GetAddress().
    int GetGuiPort(RunMode) override { return 0; }

protected:
    // The fixture keeps no pointer to this model and reaches it only through GetDataModel().
    CTVKDataModel* CreateDataModel() override { return new GuiTestModel(); }
};

class MainThreadTest : public ::testing::Test {
protected:
    // The mode and the data path are set before the thread starts, because the supervision runs
    // with them from its first step. A changed configuration must be written before this call too.
    void Start(RunMode mode)
    {
        main.SetRunMode(mode);
        main.SetDataPath(folder.Root());
        runner.start(main);
    }
    // The model once the supervision thread has made it.
    CDataModel& Model()
    {
        // Ends only when the supervision thread has made the model, so Start must come first.
        while (main.GetDataModel() == nullptr)
            Poco::Thread::sleep(1);
        return *main.GetDataModel();
    }
    void WriteMeasurementCfg(const std::string& text)
    {
        std::ofstream(folder.Root() + "/measurement/cfg_zav.xml", std::ios::binary) << text;
    }
    // Reads the copy in the test's own folder, which holds the shipped text only until
    // WriteMeasurementCfg replaces it.
    std::string ShippedMeasurementCfg() const { return ReadText(folder.Root() + "/measurement/cfg_zav.xml"); }
    void TearDown() override
    {
        // A failed assertion can leave a test with the thread still running; it must end before
        // main and folder, which it uses, are destroyed.
        if (runner.isRunning()) {
            main.StopSupervision();
            runner.join();
        }
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // folder and the log outlive the main thread object.
    LogLines log;
    DataFolder folder;
    TestMainThread main;
    Poco::Thread runner;
};

}  // namespace

TEST_F(MainThreadTest, BatchProcessorRunsOnlyTheDataThreadAndEndsAtQuit)
{
    Start(PROC);
    ASSERT_TRUE(Model().WaitForState(SystemState::HwStandBy, kStartUpLimitMs));
    EXPECT_FALSE(main.GetGuiServer().IsStarted());
    EXPECT_TRUE(main.HasDataThread());
    EXPECT_EQ(0, main.GetDeviceThreadCount());
    // Quit alone has to end the thread here; StopSupervision is not called.
    ASSERT_TRUE(Model().ChangeState(SystemState::Quit));
    EXPECT_TRUE(runner.tryJoin(kStartUpLimitMs));
}

TEST_F(MainThreadTest, EvaluationCoreServesTheGuiWhichCanQuitIt)
{
    Start(EVAL);
    ASSERT_TRUE(Model().WaitForState(SystemState::HwStandBy, kStartUpLimitMs));
    ASSERT_TRUE(main.GetGuiServer().IsStarted());
    EXPECT_EQ(0, main.GetDeviceThreadCount());
    FakeGuiClient gui(main.GetGuiServer().GetAddress());
    const auto status = gui.Ask<pb::ResponseStatus>(pb::mc_RequestStatus, pb::RequestStatus(), pb::mc_ResponseStatus);
    EXPECT_TRUE(status.has_corestatehwstandby());
    EXPECT_TRUE(gui.Ask<pb::SuccessResponse>(pb::mc_CommandQuit, pb::CommandQuit(), pb::mc_SuccessResponse)
                    .wasactionsuccessful());
    EXPECT_TRUE(runner.tryJoin(kStartUpLimitMs));
}

TEST_F(MainThreadTest, MeasurementCoreStartsTheThreadsOfTheEnabledDevices)
{
    Start(MEAS);
    ASSERT_TRUE(Model().WaitForState(SystemState::HwStandBy, kStartUpLimitMs));
    // The count follows the devices enabled in the shipped configuration and changes with it.
    EXPECT_EQ(4, main.GetDeviceThreadCount());
    EXPECT_TRUE(main.GetGuiServer().IsStarted());
    ASSERT_TRUE(Model().ChangeState(SystemState::Quit));
    EXPECT_TRUE(runner.tryJoin(kStartUpLimitMs));
}

TEST_F(MainThreadTest, OnlyTheEnabledCameraGetsAThread)
{
    std::string cfg = ShippedMeasurementCfg();
    // A text that is not found leaves the configuration as it was, so attribute order and spacing
    // must match the shipped file. With both replacements the four device threads become two; a
    // missed one shows in that count.
    Poco::replaceInPlace(cfg, std::string("Enabled=\"1\" DeviceType=\"VNX\" Name=\"VNX01\""),
                         std::string("Enabled=\"0\" DeviceType=\"VNX\" Name=\"VNX01\""));
    Poco::replaceInPlace(cfg, std::string("Enabled=\"1\" DeviceType=\"GPS\""), std::string("Enabled=\"0\" DeviceType=\"GPS\""));
    WriteMeasurementCfg(cfg);
    Start(CALIB);
    ASSERT_TRUE(Model().WaitForState(SystemState::HwStandBy, kStartUpLimitMs));
    ASSERT_EQ(2, main.GetDeviceThreadCount());
    EXPECT_NE(nullptr, dynamic_cast<CVarnexThread*>(main.GetDeviceThread(1)));
    ASSERT_TRUE(Model().ChangeState(SystemState::Quit));
    EXPECT_TRUE(runner.tryJoin(kStartUpLimitMs));
}

TEST_F(MainThreadTest, ConfigurationErrorLeavesErrorFatalAndTheGuiStillConnects)
{
    std::string cfg = ShippedMeasurementCfg();
    // The file stays well-formed XML, so the error comes from the changed name and not from
    // parsing.
    Poco::replaceInPlace(cfg, std::string("Name=\"GPS01\""), std::string("Name=\"GPS09\""));
    WriteMeasurementCfg(cfg);
    Start(MEAS);
    ASSERT_FALSE(Model().WaitForState(SystemState::HwStandBy, kStartUpLimitMs));
    EXPECT_EQ(SystemState::ErrorFatal, Model().GetState());
    EXPECT_FALSE(main.HasDataThread());
    EXPECT_EQ(0, main.GetDeviceThreadCount());
    // ErrorFatal can be seen before the server listens, so its start is awaited separately before
    // connecting.
    while (!main.GetGuiServer().IsStarted())
        Poco::Thread::sleep(1);
    FakeGuiClient gui(main.GetGuiServer().GetAddress());
    const auto status = gui.Ask<pb::ResponseStatus>(pb::mc_RequestStatus, pb::RequestStatus(), pb::mc_ResponseStatus);
    ASSERT_EQ(1, status.messages_size());
    EXPECT_EQ("Error in cfg-zav.xml configuration file", status.messages(0).localizablemessage().msgid());
    EXPECT_EQ(pb::MessageFromCore::error, status.messages(0).severity());
    gui.Close();
    main.StopSupervision();
    EXPECT_TRUE(runner.tryJoin(kStartUpLimitMs));
}

TEST_F(MainThreadTest, StopRequestEndsTheSupervision)
{
    Start(PROC);
    ASSERT_TRUE(Model().WaitForState(SystemState::HwStandBy, kStartUpLimitMs));
    // The model is still in HwStandBy and no Quit is asked for, so the request by itself must end
    // the thread.
    main.StopSupervision();
    EXPECT_TRUE(runner.tryJoin(kStartUpLimitMs));
}
