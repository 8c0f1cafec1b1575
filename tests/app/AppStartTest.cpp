// The program entry: options, the mode switch, the single-instance lock, the data folder and log-level
// checks with their exit codes and texts, and a whole start that ends with the console key q.
#include "AppTestSupport.h"

#include "app/TVKApp.h"
#include "platform/SingleInstanceLock.h"

#include <Poco/Logger.h>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// What one start left behind, copied out of the app before it is destroyed. The exit code begins
// at -1, which no test here expects.
struct StartResult {
    int exitCode = -1;
    std::string errors;
    RunMode mode = MEAS;
    int debugMeas = 0;
    int debugBRX = 0;
    int debugTQS = 0;
    bool supervisorStarted = false;
};

// Runs the entry with the arguments; a started core is quit by the key q once it is ready.
StartResult Start(const std::vector<std::string>& options, SystemState reached = SystemState::HwStandBy)
{
    // Set by the factory below, so it stays null when a start is refused before a supervisor is
    // made. The key source reads it through the same reference.
    TestSupervisor* supervisor = nullptr;
    StartResult result;
    std::vector<std::string> arguments{"/opt/tvk/TVK-Core"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    testing::internal::CaptureStderr();
    {
        // The app lives in a block of its own so that it is destroyed before the captured text is
        // fetched: what it writes to stderr on its way out is part of the errors too.
        TVKApp app([&supervisor] {
            auto made = std::make_unique<TestSupervisor>(SystemState::HwStandBy);
            supervisor = made.get();
            return made;
        });
        (void)reached;
        // The q is held back until the factory has run and the supervisor has published its model,
        // which it does only after Init and the change to HwStandBy. A key handed out earlier
        // would meet a core that cannot take it yet.
        app.SetKeySource(std::make_unique<ScriptedKeys>("q", [&supervisor] {
            return supervisor != nullptr && supervisor->GetDataModel() != nullptr;
        }));
        result.exitCode = RunTVKCore(app, arguments);
        result.mode = app.GetRunMode();
        result.debugMeas = app.GetDebugMeas();
        result.debugBRX = app.GetDebugBRX();
        result.debugTQS = app.GetDebugTQS();
        // After the run the pointer is only compared with null, never followed.
        result.supervisorStarted = supervisor != nullptr;
    }
    result.errors = testing::internal::GetCapturedStderr();
    return result;
}

// Each test gets a fresh data folder, whose constructor also points TVK_LOCK_DIR at a lock folder
// inside it. Locks and changed files therefore do not reach from one test into the next, while
// several starts within one test share both.
class AppStartTest : public ::testing::Test {
protected:
    std::string DataOption() const { return "/appdata_path=" + folder.Root(); }
    DataFolder folder;
};

}  // namespace

TEST_F(AppStartTest, LastModeSwitchWinsAndTheCoreEndsWithQuit)
{
    const StartResult result = Start({"/meas", "/eval", DataOption()});
    EXPECT_EQ(0, result.exitCode) << result.errors;
    EXPECT_EQ(EVAL, result.mode);
    EXPECT_TRUE(result.supervisorStarted);
    // The levels 3 and 7 are those of kCfgWithLevels, which the data folder writes for measurement
    // and for postprocess alike. That text has no level for TQS, so the 4 does not come from the
    // file.
    EXPECT_EQ(3, result.debugMeas);
    EXPECT_EQ(7, result.debugBRX);
    EXPECT_EQ(4, result.debugTQS);
    EXPECT_TRUE(Poco::File(folder.Root() + "/log").exists());
}

// Exit code 0 takes a whole start up to the key q, so it proves that both the shortened mode and
// the shortened path option were understood. The upper-case /ME shows that case does not matter.
TEST_F(AppStartTest, ShortAndPartialOptionNamesWithColonOrEquals)
{
    EXPECT_EQ(0, Start({"/c", "/a:" + folder.Root()}).exitCode);
    EXPECT_EQ(0, Start({"/ME", "/appdata=" + folder.Root()}).exitCode);
}

TEST_F(AppStartTest, RefusedStartsAndTheirExitCodes)
{
    // One refused start: its options, the exit code, and a piece of the error text. An empty
    // message leaves the text unchecked.
    struct Case {
        const char* legend;
        std::vector<std::string> options;
        int exitCode;
        std::string message;
    };
    // A TVK_PATH inherited from the shell would supply a folder and let the case without a data
    // folder start.
    unsetenv("TVK_PATH");
    const Case cases[] = {
        {"no mode switch", {DataOption()}, 64, "Application 'TVK-Core.exe' cannot be started without 'mode' switch!"},
        {"help", {"/help", "/meas"}, 66, ""},
        {"unknown option", {"/xyz", "/meas"}, 78, ""},
        {"option given twice", {"/meas", "/meas"}, 78, ""},
        // Words that are no options are named, never dropped unseen to start a core that ignores them.
        {"a word that is no option after the mode switch", {"/meas", DataOption(), "--verbose"}, 78,
         "Application 'TVK-Core.exe' in 'MEAS' cannot be started!\n\tNot an option: '--verbose'. Options start with "
         "a slash: /meas, /eval, /proc or /calib selects the mode; /help lists them all."},
        {"a stray word before the mode switch", {"stray", "/eval", DataOption()}, 78,
         "Application 'TVK-Core.exe' in 'EVAL' cannot be started!\n\tNot an option: 'stray'."},
        {"a Unix request for help after the mode switch", {"/eval", DataOption(), "--help"}, 64,
         "Application 'TVK-Core.exe' in 'EVAL' cannot be started!\n\tNot an option: '--help'."},
        {"no data folder", {"/meas"}, 78,
         "Application 'TVK-Core.exe' in 'MEAS' cannot be started!\n\tThe /appdata_path parameter or system "
         "enviroment variable 'TVK_PATH' is not specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const StartResult result = Start(c.options);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.errors;
        EXPECT_FALSE(result.supervisorStarted);
        if (!c.message.empty()) {
            // Searched for as a part, not compared whole: the case of the stray word, for one,
            // gives only the beginning of its text.
            EXPECT_NE(std::string::npos, result.errors.find(c.message)) << result.errors;
        }
    }
    // Start captures stderr itself, while the help is expected on stdout. The two streams have
    // separate captures, so this one can stand around the call.
    testing::internal::CaptureStdout();
    Start({"/h"});
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, help.find("/appdata_path:appdata_path (/a)")) << help;
    EXPECT_NE(std::string::npos, help.find("start as evaluate processor")) << help;
    // Help takes no lock.
    CSingleInstanceLock lock(TVKApp::InstanceLockName(MEAS));
    EXPECT_TRUE(lock.TryLock());
    // A Unix request for help gets the help too, wherever it stands.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-h"},
                                                    std::vector<std::string>{"/meas", DataOption(), "--help"}}) {
        SCOPED_TRACE(options.back());
        testing::internal::CaptureStdout();
        // The measurement lock taken above is still held here, and 64 is also the code of a start
        // that finds its lock taken. The usage text checked below is what shows that help was
        // given.
        EXPECT_EQ(64, Start(options).exitCode);
        const std::string usage = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, usage.find("/appdata_path:appdata_path (/a)")) << usage;
    }
}

TEST_F(AppStartTest, DataPathFromTheEnvironment)
{
    setenv("TVK_PATH", folder.Root().c_str(), 1);
    // An EXPECT, so that a failure still reaches the unsetenv below. A variable left set would
    // name a folder that is removed with this fixture.
    EXPECT_EQ(0, Start({"/meas"}).exitCode);
    unsetenv("TVK_PATH");
}

TEST_F(AppStartTest, IncompleteDataFolderNamesTheMissingFolder)
{
    folder.Remove("temp");
    const StartResult result = Start({"/meas", DataOption()});
    EXPECT_EQ(78, result.exitCode);
    EXPECT_NE(std::string::npos, result.errors.find("The data path '/appdata_path' = " + folder.Root() +
                                                    " is not valid! Missing folder: " + folder.Root() + "/temp"))
        << result.errors;
}

TEST_F(AppStartTest, ConfigurationChecks)
{
    // A missing file: the loader's own words, then that it is missing and where it was looked for.
    const std::string cfgZav = folder.Root() + "/measurement/cfg_zav.xml";
    // The stages of this test work on the same file one after another: missing, malformed, with a
    // foreign root element, valid without levels, and with a level that is no number. Each start
    // reads what the stage before it wrote.
    folder.Remove("measurement/cfg_zav.xml");
    StartResult result = Start({"/meas", DataOption()});
    EXPECT_EQ(78, result.exitCode);
    EXPECT_NE(std::string::npos,
              result.errors.find("Cannot open file '" + cfgZav + "' or file corrupted!\n\tOffset: 0, Message: File was "
                                 "not found, Position: \n\tThe file is missing: there is no " + cfgZav + "\n"))
        << result.errors;

    // The Cfg element is never closed, so the parser fails at some offset. The file does exist,
    // hence the check that the text does not call it missing.
    folder.Write("measurement/cfg_zav.xml", "<CFGZAVvNET><Cfg></CFGZAVvNET>");
    result = Start({"/meas", DataOption()});
    EXPECT_EQ(78, result.exitCode);
    EXPECT_NE(std::string::npos, result.errors.find("Cannot open file '")) << result.errors;
    EXPECT_NE(std::string::npos, result.errors.find("\tOffset: ")) << result.errors;
    EXPECT_EQ(std::string::npos, result.errors.find("missing")) << result.errors;

    // Well-formed XML with the wrong root element: it passes the parser and is refused for its
    // format, with a text of its own.
    folder.Write("measurement/cfg_zav.xml", "<Other/>");
    result = Start({"/meas", DataOption()});
    EXPECT_EQ(78, result.exitCode);
    EXPECT_NE(std::string::npos, result.errors.find("Invalid format cfg_zav.xml : ")) << result.errors;

    // An empty Cfg is enough to start. The levels are then 6 and 4 in place of the 3 and 7 the
    // folder was created with, so they are the defaults.
    folder.Write("measurement/cfg_zav.xml", "<CFGZAVvNET><Cfg/></CFGZAVvNET>");
    result = Start({"/meas", DataOption()});
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ(6, result.debugMeas);
    EXPECT_EQ(4, result.debugBRX);

    // A level is read whole, as every number of the configuration: one that is none is refused, naming the file.
    for (const char* level : {"loud", "6x", "6,5"}) {
        SCOPED_TRACE(level);
        // Both "6x" and "6,5" begin with a digit: a reader that stopped at the first bad character
        // would take them for 6 and start. The refusal has exit code 65, unlike the 78 of a file
        // that cannot be loaded.
        folder.Write("measurement/cfg_zav.xml",
                     std::string("<CFGZAVvNET><Cfg><DebugMeas>") + level + "</DebugMeas></Cfg></CFGZAVvNET>");
        result = Start({"/meas", DataOption()});
        EXPECT_EQ(65, result.exitCode);
        // The pieces are looked for one by one, so the wording between them is left open.
        for (const std::string& said : {std::string("Application Error: "), "'" + std::string(level) + "' is not a number",
                                        std::string("<DebugMeas>"), std::string("measurement/cfg_zav.xml)")})
            EXPECT_NE(std::string::npos, result.errors.find(said)) << said << " in: " << result.errors;
    }
}

TEST_F(AppStartTest, OneCorePerModeAndCalibrationExcludesMeasurement)
{
    // The test plays the running measurement core by holding its lock. The object lives to the end
    // of the test, so the lock is held during both starts below.
    CSingleInstanceLock measuring(TVKApp::InstanceLockName(MEAS));
    // Without the lock the starts below would prove nothing, so the test ends here if it cannot be
    // taken.
    ASSERT_TRUE(measuring.TryLock());
    const StartResult calib = Start({"/calib", DataOption()});
    EXPECT_EQ(64, calib.exitCode);
    EXPECT_NE(std::string::npos,
              calib.errors.find(
                  "Application 'TVK-Core.exe' in 'CALIB' mode already running, no multiple instances allowed!"))
        << calib.errors;
    // What to do about it: the lock file that stands in the way and the variable that gives a core its own.
    EXPECT_NE(std::string::npos, calib.errors.find("Another core holds the lock file " + measuring.GetPath()))
        << calib.errors;
    EXPECT_NE(std::string::npos, calib.errors.find("start this one with TVK_LOCK_DIR naming a lock folder of its own"))
        << calib.errors;
    // An evaluation core runs beside a measurement: it starts and quits normally with the lock
    // still held.
    EXPECT_EQ(0, Start({"/eval", DataOption()}).exitCode);
}
