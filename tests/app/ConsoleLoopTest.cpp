// The console loops against a supervision thread of the tests' own: keys requesting states, the level
// keys, the end at Quit (in failure after the fatal error), the batch processor's ways out, and a core that
// ends in an error.
#include "AppTestSupport.h"

#include "app/ConsoleLoop.h"
#include "core/Clock.h"

#include <Poco/Logger.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

using namespace apptest;

namespace {

// Keys of a terminal that stands where the test says; none is taken but in its foreground.
class KeysAtReach : public ScriptedKeys {
public:
    KeysAtReach(std::string keys, std::function<bool()> ready, std::function<Reach()> reach)
        : ScriptedKeys(std::move(keys), std::move(ready)), m_reach(std::move(reach))
    {
    }
    Reach KeyReach() override { return m_reach(); }
    bool KeyPressed() override { return KeyReach() == Reach::Foreground && ScriptedKeys::KeyPressed(); }

private:
    std::function<Reach()> m_reach;
};

class ConsoleLoopTest : public ::testing::Test {
protected:
    // Starts the supervision thread; keys are handed out once its model is in reachedState.
    void StartCore(RunMode mode, SystemState reached = SystemState::HwStandBy)
    {
        supervisor = std::make_unique<TestSupervisor>(reached);
        supervisor->SetRunMode(mode);
        supervisor->SetDataPath(folder.Root());
        settings.runMode = mode;
        settings.brxLogPath = folder.Root() + "/log/brx.log";
        settings.tqsLogPath = folder.Root() + "/log/tqs.log";
        thread.start(*supervisor);
    }
    bool Run(const std::string& keyScript, std::function<int()> stopSignals = nullptr,
             std::function<CConsoleKeys::Reach()> reach = [] { return CConsoleKeys::Reach::Foreground; })
    {
        KeysAtReach keys(keyScript, [this] { return supervisor->GetDataModel() != nullptr; }, std::move(reach));
        CConsoleLoop loop(settings, *supervisor, keys, [this] { return thread.isRunning(); }, CClock::System());
        if (stopSignals)
            loop.SetStopSignalSource(stopSignals);
        loop.CreateLoggers();
        const bool result = loop.Run();
        supervisor->StopSupervision();
        thread.join();
        return result;
    }
    CDataModel& Model() { return *supervisor->GetDataModel(); }

    DataFolder folder;
    CConsoleLoop::S_Settings settings;
    std::unique_ptr<TestSupervisor> supervisor;
    Poco::Thread thread;
};

}  // namespace

TEST_F(ConsoleLoopTest, MeasKeysRequestStatesAndQEndsTheLoop)
{
    StartCore(MEAS);
    testing::internal::CaptureStdout();
    // s is refused in HwStandBy; m sets the trigger in any state; 0 silences the main log.
    EXPECT_TRUE(Run("smuq0"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ("1", Model().GetVariableText("PointMeasurementTrigger"));
    EXPECT_EQ(SystemState::Quit, Model().GetState());
    EXPECT_NE(std::string::npos, printed.find("Keyboard navigate :\n\t'u' key to HW-UP\n")) << printed;
    for (const char* line : {"\t'p' key to pause measure\n", "\t'o' key to resume measure\n",
                             "\t'm' key to take a point measurement\n"})
        EXPECT_NE(std::string::npos, printed.find(line)) << printed;
    ASSERT_NE(nullptr, Poco::Logger::has("TqsLogger"));
    EXPECT_EQ(settings.debugTQS, Poco::Logger::get("TqsLogger").getLevel());
}

TEST_F(ConsoleLoopTest, AStopSignalStopsTheMeasurementAndQuitsAndALaterOneChangesNothing)
{
    struct Case {
        const char* legend;
        RunMode mode;
        const char* keys;
        bool measuring;
    };
    const Case cases[] = {
        {"a measurement core measuring", MEAS, "us", true},
        {"a measurement core in HW standby", MEAS, "", false},
        {"an evaluation core", EVAL, "", false},
        {"a calibration core", CALIB, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        StartCore(c.mode);
        int signalsSent = 0;
        // Copied, not made here: making a local time reads the time zone, which the core's thread may be doing.
        std::unique_ptr<Poco::LocalDateTime> stopTimeAtSignal;
        // The first signal once the keys have had their effect, a second one while the core quits.
        const bool result = Run(c.keys, [&]() -> int {
            CDataModel* model = supervisor->GetDataModel();
            if (model == nullptr || signalsSent > 1)
                return 0;
            if (signalsSent == 1) {
                ++signalsSent;
                return SIGINT;
            }
            const SystemState wanted = c.measuring ? SystemState::Measure : SystemState::HwStandBy;
            if (model->GetRequestedState() != wanted || model->GetState() != wanted)
                return 0;
            stopTimeAtSignal = std::make_unique<Poco::LocalDateTime>(model->GetStopTime());
            ++signalsSent;
            return SIGTERM;
        });
        EXPECT_TRUE(result);
        EXPECT_EQ(2, signalsSent);
        EXPECT_EQ(SystemState::Quit, Model().GetState());
        ASSERT_NE(nullptr, stopTimeAtSignal);
        const bool stopped = Model().GetStopTime() != *stopTimeAtSignal;
        EXPECT_EQ(c.measuring, stopped) << "the measurement is stopped before Quit";
    }
}

// Where the console takes no key it says why, once, in place of its key list: keys sent through a pipe were once
// dropped without a word, below a key list printed as if they worked.
TEST_F(ConsoleLoopTest, WithoutATerminalTheConsoleSaysThatTheKeysNeedOneInPlaceOfItsKeyList)
{
    StartCore(MEAS);
    testing::internal::CaptureStdout();
    int signals = 0;
    // The q is not taken: a stop signal ends the core.
    EXPECT_TRUE(Run("q", [&signals] { return signals++ == 5 ? SIGTERM : 0; },
                    [] { return CConsoleKeys::Reach::NoTerminal; }));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find(CConsoleLoop::kNoTerminalText), printed.rfind(CConsoleLoop::kNoTerminalText)) << printed;
    EXPECT_NE(std::string::npos, printed.find(CConsoleLoop::kNoTerminalText)) << printed;
    EXPECT_EQ(std::string::npos, printed.find("Keyboard navigate")) << printed;
}

// A core in its terminal's background takes no key and says so; brought to the foreground it lists its keys and
// takes them from then on.
TEST_F(ConsoleLoopTest, InItsTerminalsBackgroundTheConsoleSaysSoAndListsItsKeysOnceInTheForeground)
{
    StartCore(MEAS);
    testing::internal::CaptureStdout();
    int looks = 0;
    EXPECT_TRUE(Run("q", nullptr, [&looks] {
        return ++looks < 10 ? CConsoleKeys::Reach::Background : CConsoleKeys::Reach::Foreground;
    }));
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::size_t background = printed.find(CConsoleLoop::kBackgroundText);
    ASSERT_NE(std::string::npos, background) << printed;
    EXPECT_NE(std::string::npos, printed.find("Keyboard navigate :\n\t'u' key to HW-UP\n", background)) << printed;
    EXPECT_EQ(printed.find("Keyboard navigate"), printed.rfind("Keyboard navigate")) << printed;
}

TEST_F(ConsoleLoopTest, LevelKeysChangeTheMainLoggerInEveryMode)
{
    StartCore(CALIB);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Run("0q"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("Change Logger level => (0)\n")) << printed;
    EXPECT_EQ(0, Poco::Logger::get("ZavLogger").getLevel());
    Poco::Logger::get("ZavLogger").setLevel(Poco::Message::PRIO_INFORMATION);
}

TEST_F(ConsoleLoopTest, EvalRefusesTheDevelopersMeasurementOutsideTheDataFolder)
{
    StartCore(EVAL);
    EXPECT_TRUE(Run("lq"));
    EXPECT_NE(SystemState::Prepare, Model().GetRequestedState());
}

TEST_F(ConsoleLoopTest, ProcWithoutInputGivesUp)
{
    StartCore(PROC);
    EXPECT_FALSE(Run(""));
    EXPECT_TRUE(supervisor->stoppedByRequest);
}

TEST_F(ConsoleLoopTest, ProcCoreFailingBeforeItIsReadyGivesUp)
{
    settings.inputPath = "data/TVK_1";
    StartCore(PROC, SystemState::ErrorFatal);
    EXPECT_FALSE(Run(""));
}

TEST_F(ConsoleLoopTest, ProcReprocessesAndQuitsWhenTheCoreIsBackInStandBy)
{
    settings.inputPath = folder.Root() + "/data/TVK_1";
    Poco::File(settings.inputPath).createDirectories();
    // A measurement folder holds its header; this core does not read it.
    std::ofstream(settings.inputPath + "/header.xml") << "<Measurement/>";
    StartCore(PROC);
    // The test's core ends the re-processing at once and is back in HwStandBy.
    EXPECT_TRUE(Run(""));
    EXPECT_EQ(SystemState::Quit, Model().GetState());
}

TEST_F(ConsoleLoopTest, ProcRefusesAnInputOutsideTheDataFolderAndQuits)
{
    settings.inputPath = folder.Root() + "/temp";
    StartCore(PROC);
    EXPECT_FALSE(Run(""));
    EXPECT_EQ(SystemState::Quit, Model().GetRequestedState());
}

// A core that waited in its fatal error and is then quit has not done its work: the loop ends in failure, in
// every mode with a quit key.
TEST_F(ConsoleLoopTest, QuitFromTheFatalErrorEndsTheLoopInFailure)
{
    for (RunMode mode : {MEAS, EVAL, CALIB}) {
        SCOPED_TRACE(RunModeToText(mode));
        StartCore(mode, SystemState::ErrorFatal);
        EXPECT_FALSE(Run("q"));
        EXPECT_EQ(SystemState::Quit, Model().GetState());
    }
}

TEST_F(ConsoleLoopTest, CoreThatEndedWithoutQuitEndsTheLoop)
{
    StartCore(MEAS);
    while (supervisor->GetDataModel() == nullptr)
        Poco::Thread::sleep(1);
    supervisor->StopSupervision();
    thread.join();
    ScriptedKeys none("", [] { return false; });
    CConsoleLoop loop(settings, *supervisor, none, [this] { return thread.isRunning(); }, CClock::System());
    EXPECT_FALSE(loop.Run());
}
