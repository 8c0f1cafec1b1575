// What the real program says when it cannot start: a Unix-style option points to /help (and a Unix request for
// help prints the help), a word that is no option refuses the start also after a mode switch, a data folder that
// is not valid names where it came from and which of its folders is missing, a missing lock folder is said
// as such (not as a running instance), a refused start writes its reason into a log of its own where the data
// folder holds a log folder (and on standard error alone elsewhere), and a start that failed before the core was ready logs no run it
// never made (no archive packaging, no resampler time, no endless request to return to Init). A configuration
// number is read whole: one that is not names its file, element and value, in every mode and tool; a stored
// header's with text after its number is read as the number, with a warning (batch processing's also on standard
// error). A core that ends from its fatal error ends with a failure exit status.
#include "support/CommandOutput.h"
#include "support/FileLockHeldElsewhere.h"
#include "support/MeasuredMoment.h"
#include "support/RealCore.h"
#include "support/ReplayedMeasurement.h"

#include <Poco/File.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Path.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace realcore;

namespace {

const int kExitTimeoutMs = 60000;
const int kUsageExit = 64;
const int kDataErrorExit = 65;
const int kHelpExit = 66;
const int kConfigurationExit = 78;

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Waits until the core (started with its errors apart) has said the text on standard error, or has ended.
void WaitUntilSaid(CoreProcess& core, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitTimeoutMs);
    while (!Holds(core.ErrorOutput(), text) && core.IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

TEST(CoreStartWordsTest, UnixStyleOptionsPointToHelp)
{
    CoreDataFolder folder;
    for (const char* option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        CoreProcess core(folder, option);
        EXPECT_EQ(kUsageExit, core.WaitForExit(kExitTimeoutMs));
        const std::string output = core.Output();
        EXPECT_TRUE(Holds(output, "Application 'TVK-Core.exe' cannot be started without 'mode' switch!\n\tNot an option: '" +
                                      std::string(option) + "'. Options start with a slash: /meas, /eval, /proc or "
                                                            "/calib selects the mode; /help lists them all.\n"))
            << output;
    }
    // After a mode switch and the data folder, a word that is no option refuses the start as an unknown option
    // does, and a Unix request for help as a start without a mode switch does, with the help besides.
    const struct {
        const char* modeSwitch;
        const char* word;
        int exitCode;
    } afterTheMode[] = {{"/eval", "--help", kUsageExit}, {"/meas", "--verbose", kConfigurationExit},
                        {"/meas", "stray", kConfigurationExit}};
    for (const auto& test : afterTheMode) {
        SCOPED_TRACE(std::string(test.modeSwitch) + " ... " + test.word);
        CoreProcess core(folder, test.modeSwitch, {}, {test.word});
        EXPECT_EQ(test.exitCode, core.WaitForExit(kExitTimeoutMs));
        const std::string output = core.Output();
        EXPECT_TRUE(Holds(output, std::string("cannot be started!\n\tNot an option: '") + test.word +
                                      "'. Options start with a slash"))
            << output;
        EXPECT_EQ(test.exitCode == kUsageExit, Holds(output, "/appdata_path:appdata_path (/a)")) << output;
        EXPECT_FALSE(Holds(output, "AppMode")) << "the core started:\n" << output;
    }
    CoreProcess help(folder, "/help");
    EXPECT_EQ(kHelpExit, help.WaitForExit(kExitTimeoutMs));
    EXPECT_TRUE(Holds(help.Output(), "/appdata_path:appdata_path (/a)")) << help.Output();
    // The console's keys of every mode, a pause, a resume and a point measurement among them.
    for (const char* key : {"Console keys of /meas:\n\t'u' key to HW-UP\n", "\t'p' key to pause measure\n",
                            "\t'o' key to resume measure\n", "\t'm' key to take a point measurement\n",
                            "Console keys of /eval:\n\t'c' key to close the opened measurement\n",
                            "Console keys of /proc:\n\t't' key to stop the replay"})
        EXPECT_TRUE(Holds(help.Output(), key)) << key << " in:\n" << help.Output();
}

TEST(CoreStartWordsTest, AnInvalidDataFolderNamesItsSourceAndTheMissingFolder)
{
    CoreDataFolder folder;
    Poco::File(folder.Path("temp")).remove(true);

    CoreProcess fromSwitch(folder, "/meas");
    EXPECT_EQ(kConfigurationExit, fromSwitch.WaitForExit(kExitTimeoutMs));
    EXPECT_TRUE(Holds(fromSwitch.Output(), "The data path '/appdata_path' = " + folder.Root() +
                                               " is not valid! Missing folder: " + folder.Root() + "/temp/"))
        << fromSwitch.Output();

    CoreLauncher fromEnvironment(CoreProcess::BinaryPath(), "/meas", {},
                                 {{"TVK_PATH", folder.Root()}, {"TVK_LOCK_DIR", folder.LockFolder()}},
                                 folder.Path("from-environment.out"));
    EXPECT_EQ(kConfigurationExit, fromEnvironment.WaitForExit(kExitTimeoutMs));
    const std::string output = CoreDataFolder::ReadText(folder.Path("from-environment.out"));
    EXPECT_TRUE(Holds(output, "The data path 'TVK_PATH' = " + folder.Root() + " is not valid! Missing folder: " +
                                  folder.Root() + "/temp/"))
        << output;
}

TEST(CoreStartWordsTest, AMissingLockFolderIsSaidAndIsNoRunningInstance)
{
    CoreDataFolder folder;
    const std::string missing = folder.Path("no-such-lock-folder");
    CoreProcess core(folder, "/meas", {{"TVK_LOCK_DIR", missing}});
    EXPECT_EQ(kConfigurationExit, core.WaitForExit(kExitTimeoutMs));
    const std::string output = core.Output();
    EXPECT_TRUE(Holds(output, "Application 'TVK-Core.exe' in 'MEAS' cannot be started!\n\tThe lock folder '" + missing +
                                  "' does not exist (environment variable TVK_LOCK_DIR).\n"))
        << output;
    EXPECT_FALSE(Holds(output, "already running")) << output;
}

// What the log folder holds besides the file that keeps it in the shipped folder.
std::vector<std::string> LogFolderFiles(const CoreDataFolder& folder)
{
    std::vector<std::string> names;
    Poco::File(folder.Path("log")).list(names);
    names.erase(std::remove(names.begin(), names.end(), ".keep"), names.end());
    return names;
}

// A start refused before its log exists writes its reason, said on standard error, into a log of its own,
// after the banner, wherever that log can be named (the mode is known) in a log folder the data folder holds.
// Where it cannot (no mode switch, a mode switch that an unknown option kept from being read, no log folder)
// the reason is on standard error alone, and no log folder is made.
TEST(CoreStartWordsTest, ARefusedStartWritesItsReasonIntoALogOfItsOwnWhereTheDataFolderHoldsALogFolder)
{
    enum class Fault { None, LockHeld, NoLockFolder, NoTempFolder, NoLogFolder, BrokenConfiguration };
    const struct {
        const char* legend;
        Fault fault;
        const char* modeSwitch;
        std::vector<std::string> extraArguments;
        int exitCode;
        std::string reason;
        bool logged;
    } cases[] = {
        {"another core holds the lock", Fault::LockHeld, "/meas", {}, kUsageExit,
         "Application 'TVK-Core.exe' in 'MEAS' mode already running, no multiple instances allowed!\n\tAnother core "
         "holds the lock file ",
         true},
        {"a missing lock folder", Fault::NoLockFolder, "/meas", {}, kConfigurationExit,
         "Application 'TVK-Core.exe' in 'MEAS' cannot be started!\n\tThe lock folder '", true},
        {"an unknown option after the mode switch and the data folder", Fault::None, "/meas", {"/bogus"},
         kConfigurationExit, "Unknown option specified: bogus", true},
        {"a data folder without temp/", Fault::NoTempFolder, "/eval", {}, kConfigurationExit,
         " is not valid! Missing folder: ", true},
        {"a cfg_zav.xml that does not parse", Fault::BrokenConfiguration, "/meas", {}, kConfigurationExit,
         "Application 'TVK-Core.exe' in 'MEAS' cannot be started!\n\tCannot open file '", true},
        {"a data folder without log/", Fault::NoLogFolder, "/meas", {}, kConfigurationExit,
         " is not valid! Missing folder: ", false},
        {"no mode switch", Fault::None, "/input:stored", {}, kUsageExit, "cannot be started without 'mode' switch!",
         false},
        {"an unknown option before the mode switch", Fault::None, "/bogus", {"/meas"}, kConfigurationExit,
         "Unknown option specified: bogus", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        CoreDataFolder folder;
        std::map<std::string, std::string> environment;
        std::unique_ptr<CFileLockHeldElsewhere> heldLock;
        if (test.fault == Fault::LockHeld) {
            const std::string lockFile = folder.LockFolder() + "/TVK03_MEAS.lock";
            CoreDataFolder::WriteText(lockFile, "");
            heldLock = std::make_unique<CFileLockHeldElsewhere>(lockFile);
        } else if (test.fault == Fault::NoLockFolder) {
            environment["TVK_LOCK_DIR"] = folder.Path("no-such-lock-folder");
        } else if (test.fault == Fault::NoTempFolder) {
            Poco::File(folder.Path("temp")).remove(true);
        } else if (test.fault == Fault::NoLogFolder) {
            Poco::File(folder.Path("log")).remove(true);
        } else if (test.fault == Fault::BrokenConfiguration) {
            folder.WriteConfig("<CFGZAVvNET><Cfg></CFGZAVvNET>");
        }
        CoreProcess core(folder, test.modeSwitch, environment, test.extraArguments, CoreProcess::kNoFileSizeLimit,
                         true);
        EXPECT_EQ(test.exitCode, core.WaitForExit(kExitTimeoutMs)) << core.ErrorOutput();
        EXPECT_TRUE(Holds(core.ErrorOutput(), test.reason)) << core.ErrorOutput();
        if (test.fault == Fault::NoLogFolder) {
            EXPECT_FALSE(Poco::File(folder.Path("log")).exists()) << "a log folder was made for a refusal";
            continue;
        }
        const std::vector<std::string> files = LogFolderFiles(folder);
        if (!test.logged) {
            EXPECT_TRUE(files.empty()) << files.front();
            continue;
        }
        const std::string mode = test.modeSwitch == std::string("/eval") ? "EVAL" : "MEAS";
        const std::vector<std::string> logs = folder.MainLogs(mode);
        EXPECT_EQ(1u, logs.size());
        EXPECT_EQ(1u, files.size());
        if (logs.size() != 1)
            continue;
        const std::string log = CoreDataFolder::ReadText(logs[0]);
        const std::size_t banner = log.find("Log file       : " + logs[0] + "\n");
        const std::size_t reason = log.find(test.reason);
        EXPECT_NE(std::string::npos, banner) << log;
        EXPECT_NE(std::string::npos, reason) << log;
        EXPECT_LT(banner, reason) << log;
    }
}

// A GUI address that is no address: the core cannot serve its GUI and ends, and the operator, who may never
// read the log, learns on standard error which variable holds what and why it cannot be used.
TEST(CoreStartWordsTest, AGuiAddressThatIsNoAddressIsSaidOnStandardError)
{
    CoreDataFolder folder;
    for (const std::string value : {"127.0.0.300", "127.0.0.1:12345"}) {
        SCOPED_TRACE(value);
        CoreProcess core(folder, "/meas", {{"TVK_GUI_ADDRESS", value}}, {}, CoreProcess::kNoFileSizeLimit, true);
        EXPECT_EQ(kDataErrorExit, core.WaitForExit(kExitTimeoutMs));
        const std::string errors = core.ErrorOutput();
        EXPECT_TRUE(Holds(errors, "the environment variable TVK_GUI_ADDRESS is '" + value +
                                      "', which is neither an IP address nor a host name that resolves"))
            << errors;
    }
}

// The GUI port is taken before the core starts: the core fails before it is ready.
TEST(CoreStartWordsTest, AStartThatFailedBeforeTheCoreWasReadyLogsNoRunItNeverMade)
{
    CoreDataFolder folder;
    const unsigned pid = static_cast<unsigned>(::getpid());
    const std::string host = "127.251." + std::to_string(1 + (pid / 250) % 250) + "." + std::to_string(1 + pid % 250);
    // Bound without address or port reuse, so that no other socket can share it.
    Poco::Net::ServerSocket taken;
    taken.bind(Poco::Net::SocketAddress(host, 12345), false, false);
    taken.listen();
    CoreProcess core(folder, "/meas", {{"TVK_GUI_ADDRESS", host}});
    EXPECT_EQ(kDataErrorExit, core.WaitForExit(kExitTimeoutMs));
    const std::string output = core.Output();
    EXPECT_TRUE(Holds(output, "Address already in use")) << output;
    EXPECT_FALSE(Holds(output, "Archive: Create archive packaging")) << output;
    EXPECT_FALSE(Holds(output, "Resampler : Domains")) << output;
    EXPECT_FALSE(Holds(output, "DataThread::Stop")) << output;
    EXPECT_FALSE(Holds(output, "(Error -> Init)")) << output;
}

// A measurement that was made still packs its archives once and reports its resamplers' run.
TEST(CoreStartWordsTest, AMeasurementStillLogsItsArchivePackagingOnce)
{
    CoreDataFolder folder;
    const std::string output = MeasureAMoment(folder).coreOutput;
    EXPECT_EQ(1, CountOf(output, "Archive: Create archive packaging ...")) << output;
    EXPECT_EQ(1, CountOf(output, "TVKKmResampler : Domains : ")) << output;
}

// A configuration value that is no number (a k or q no finite number either) or has a unit that is not one of its
// kind the core converts, a disk space that is negative (taken as unsigned it would ask for some 2^63 bytes, and every
// start would fail without a word of why) or beyond its field, or a step that is not above 0, keeps the core from
// working until someone mends the file: the measurement core and a batch run say on standard error and in the log
// which file, element, attribute and value.
TEST(CoreStartWordsTest, AConfigurationValueThatIsNoNumberIsNamedOnStandardErrorAndInTheLog)
{
    const struct {
        const char* setting;
        const char* unreadable;
        const char* element;
        const char* said;
    } cases[] = {
        {"Step=\"0.25\">ln<", "Step=\"abc\">ln<", "<ResamplingSignal Step=???>", "'abc' is not a number"},
        {"Step=\"0.25\">ln<", "Step=\"1e999\">ln<", "<ResamplingSignal Step=???>", "'1e999' is not a finite number"},
        // A number is read whole: a unit after it, or a constant's decimal comma, is no part of a number.
        {"Step=\"0.25\">ln<", "Step=\"0.25m\">ln<", "<ResamplingSignal Step=???>", "'0.25m' is not a number"},
        {"Units=\"km/h\">7.2<", "Units=\"km/h\">7,2<", "<Constant>", "'7,2' is not a number"},
        // OverSpeed is read as a number: "0x10" would limit the speed to 16 m/s, "nan" would leave no limit at all.
        {"Units=\"km/h\">7.2<", "Units=\"km/h\">0x10<", "<Constant>", "'0x10' is not a number"},
        {"Units=\"km/h\">7.2<", "Units=\"km/h\">nan<", "<Constant>", "'nan' is not a finite number"},
        // Its unit, and a limit's, is one of its kind that the core converts: "mph" would fail the run's start, long
        // after the load, and "mm" would make the speed limit 7.2 mm a second, which stopped every run after 200 steps.
        {"Units=\"km/h\">7.2<", "Units=\"mph\">7.2<", "<Constant Units=???>",
         "'mph' is not a unit of OverSpeed '7.2', a number in m/s (its units: km/h, m/s)"},
        {"Units=\"km/h\">7.2<", "Units=\"mm\">7.2<", "<Constant Units=???>",
         "'mm' is not a unit of OverSpeed '7.2', a number in m/s (its units: km/h, m/s)"},
        {"<Constant Name=\"LimitP3PowerGauge\" Units=\"mm\">", "<Constant Name=\"LimitP3PowerGauge\" Units=\"inch\">",
         "<Constant Units=???>", "'inch' is not a unit of LimitP3PowerGauge '10', a number in m (its units: um, mm, m, "
                                 "hm, km)"},
        {"<q>0</q>", "<q>1e-400</q>", "<q>", "'1e-400' underflows"},
        // A whole number beyond its field: its low bits (1) would archive every run untold. A number of the
        // configuration record is named with its file as every other number is, and one outside the values its
        // setting allows with its text.
        {"<ArchiveAll>0<", "<ArchiveAll>4294967297<", "<ArchiveAll>",
         "cfg_zav.xml:  Value - XML Element: <ArchiveAll> - '4294967297' is out of range: a whole number from -32768 "
         "to 32767"},
        {"<Kilometrage>1<", "<Kilometrage>0<", "<Kilometrage>",
         "cfg_zav.xml:  Value - XML Element: <Kilometrage> - '0' is not -1 or 1"},
        {"<InitSpace Units=\"MB\">500<", "<InitSpace Units=\"MB\">plenty<", "<InitSpace>", "'plenty' is not a number"},
        {"<InitSpace Units=\"MB\">500<", "<InitSpace Units=\"MB\">-1<", "<InitSpace>",
         "the disk space '-1' is negative"},
        // A whole number too large for the field (read as its digits before the exponent it would be 1 MB), named
        // with its file as other numbers are.
        {"<InitSpace Units=\"MB\">500<", "<InitSpace Units=\"MB\">1e30<", "<InitSpace>",
         "cfg_zav.xml:  Value - XML Element: <InitSpace> - the disk space '1e30' is out of range: a disk space is a "
         "whole number from 0 to 9223372036854775807"},
        // A coefficient that is no finite number would make every value of its channel infinite or NaN.
        {"<k>0.004</k>", "<k>inf</k>", "<k>", "'inf' is not a finite number"},
        {"<q>0</q>", "<q>nan</q>", "<q>", "'nan' is not a finite number"},
        // A domain of no length is never completed: the core would measure nothing, with no word of why.
        {"Step=\"0.25\">ln<", "Step=\"0\">ln<", "<ResamplingSignal Step=???>", "the step '0' is not above 0"},
        {"Step=\"0.25\">ln<", "Step=\"-0.25\">ln<", "<ResamplingSignal Step=???>",
         "the step '-0.25' is not above 0"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.unreadable);
        CoreDataFolder folder;
        for (const char* modeFolder : {"measurement", "postprocess"})
            folder.ReplaceInConfig(test.setting, test.unreadable, modeFolder);
        const auto expectNamed = [&](const std::string& text, const std::string& modeFolder) {
            for (const std::string& part : {folder.ConfigPath(modeFolder), std::string(test.element),
                                            std::string(test.said)})
                EXPECT_TRUE(Holds(text, part)) << part << " in:\n" << text;
        };
        {
            CoreProcess core(folder, "/meas", {}, {}, CoreProcess::kNoFileSizeLimit, true);
            WaitUntilSaid(core, test.said);
            core.Kill();
            core.WaitForExit(kExitTimeoutMs);
            expectNamed(core.ErrorOutput(), "measurement");
            expectNamed(folder.MainLogText("MEAS"), "measurement");
        }
        CoreProcess batch(folder, "/proc", {}, {"/input:stored"}, CoreProcess::kNoFileSizeLimit, true);
        EXPECT_EQ(kDataErrorExit, batch.WaitForExit(kExitTimeoutMs));
        expectNamed(batch.ErrorOutput(), "postprocess");
        expectNamed(folder.MainLogText("PROC"), "postprocess");
    }
}

// A constant that the core never reads as a number is a text, whatever it begins with: a core whose configuration
// holds a supply voltage "110 V" and a date "2026-01-01" measures, and the measurement's header.xml records both.
TEST(CoreStartWordsTest, AConstantThatIsATextLoadsAndIsStoredAsItIs)
{
    const std::string texts = "<Constant Name=\"Supply\" Units=\"\">110 V</Constant>\n"
                              "        <Constant Name=\"Commissioned\" Units=\"\">2026-01-01</Constant>\n";
    CoreDataFolder folder;
    folder.ReplaceInConfig("<Constant Name=\"WarnBat\"", texts + "        <Constant Name=\"WarnBat\"");
    const MeasuredMoment moment = MeasureAMoment(folder);
    ASSERT_FALSE(moment.measurementFolder.empty()) << moment.coreOutput;
    const std::string header = CoreDataFolder::ReadText(moment.measurementFolder + "/header.xml");
    for (const char* stored : {"<Constant Name=\"Supply\" Units=\"\">110 V</Constant>",
                               "<Constant Name=\"Commissioned\" Units=\"\">2026-01-01</Constant>"})
        EXPECT_TRUE(Holds(header, stored)) << stored << " in:\n" << header;
}

// A core whose configuration cannot be read waits in its fatal error; quit then (here by SIGTERM, as a service
// manager stops it), it ends with a failure exit status of its own and says so, in every mode, so that a
// service manager that restarts a failed core learns of the failure.
TEST(CoreStartWordsTest, ACoreThatEndsFromItsFatalErrorEndsWithAFailureExitStatusInEveryMode)
{
    CoreDataFolder folder;
    for (const char* modeFolder : {"measurement", "postprocess"})
        folder.ReplaceInConfig("Step=\"0.25\">ln<", "Step=\"abc\">ln<", modeFolder);
    for (const char* mode : {"/meas", "/eval", "/calib"}) {
        SCOPED_TRACE(mode);
        CoreProcess core(folder, mode, {}, {}, CoreProcess::kNoFileSizeLimit, true);
        WaitUntilSaid(core, "is not a number");
        ASSERT_TRUE(core.IsRunning()) << core.ErrorOutput();
        core.Kill(SIGTERM);
        EXPECT_EQ(kDataErrorExit, core.WaitForExit(kExitTimeoutMs)) << core.ErrorOutput();
        EXPECT_TRUE(Holds(core.ErrorOutput(), "ends after a fatal error")) << core.ErrorOutput();
    }
}

// A calibration coefficient written with a decimal comma, which the last version read as the number before the
// comma (k 0: a measurement of 2 m stored as 0.75 m), is refused when the configuration loads, naming the file, the
// element and the text, in every mode and tool that loads a configuration: the measurement, evaluation and
// calibration cores wait in their fatal error, a batch run ends with 65, the summary with 1.
TEST(CoreStartWordsTest, ACoefficientWithADecimalCommaIsRefusedAtTheLoadInEveryModeAndTool)
{
    CoreDataFolder folder;
    for (const char* modeFolder : {"measurement", "postprocess"})
        folder.ReplaceInConfig("<k>0.004</k>", "<k>0,004</k>", modeFolder);
    const std::string said = "XML Element: <k> - '0,004' is not a number";
    const auto expectNamed = [&](const std::string& text, const std::string& modeFolder) {
        for (const std::string& part : {folder.ConfigPath(modeFolder), said})
            EXPECT_TRUE(Holds(text, part)) << part << " in:\n" << text;
    };
    const struct {
        const char* mode;
        const char* modeFolder;
    } cores[] = {{"/meas", "measurement"}, {"/calib", "measurement"}, {"/eval", "postprocess"}};
    for (const auto& started : cores) {
        SCOPED_TRACE(started.mode);
        CoreProcess core(folder, started.mode, {}, {}, CoreProcess::kNoFileSizeLimit, true);
        WaitUntilSaid(core, said);
        EXPECT_TRUE(core.IsRunning()) << "waits in its fatal error:\n" << core.ErrorOutput();
        core.Kill();
        core.WaitForExit(kExitTimeoutMs);
        expectNamed(core.ErrorOutput(), started.modeFolder);
    }
    CoreProcess batch(folder, "/proc", {}, {"/input:stored"}, CoreProcess::kNoFileSizeLimit, true);
    EXPECT_EQ(kDataErrorExit, batch.WaitForExit(kExitTimeoutMs));
    expectNamed(batch.ErrorOutput(), "postprocess");

    const CommandOutput summary =
        RunCommand(ShellQuoted(TVK_SUMMARY_BINARY) + " " + ShellQuoted(folder.Root()) + " stored");
    EXPECT_EQ(1, summary.exitCode) << summary.text;
    expectNamed(summary.text, "postprocess");
}

// Blanks around a configuration's number are no part of it: a core on such a cfg_zav.xml measures, warning of
// nothing. A stored header's number with text after it (a unit) is read as the number at its start, as it always
// was, with a warning that names the file and the value: the measurement opens and replays.
TEST(CoreStartWordsTest, AStoredStepWithTextAfterItsNumberIsReadAsTheNumberWithAWarning)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("Step=\"0.25\">ln<", "Step=\" 0.25 \">ln<");
    const MeasuredMoment moment = MeasureAMoment(folder);
    ASSERT_FALSE(moment.measurementFolder.empty()) << moment.coreOutput;
    EXPECT_FALSE(Holds(folder.MainLogText(), "of XML Element: <ResamplingSignal Step=???> is read as"))
        << folder.MainLogText();

    const std::string header = moment.measurementFolder + "/header.xml";
    std::string text = CoreDataFolder::ReadText(header);
    const std::size_t step = text.find("Step=\"0.25\"");
    ASSERT_NE(std::string::npos, step) << text;
    CoreDataFolder::WriteText(header, text.replace(step, 11, "Step=\"0.25m\""));
    const std::string name = Poco::Path(moment.measurementFolder).getFileName();
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.OpenMeasurement(name);
        EXPECT_TRUE(gui.OfflineState().has_openedmeasurement());
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    // Batch processing says the warning on standard error too, as every warning of its run, and in its log.
    const std::string warning = "header.xml: the value '0.25m' of XML Element: <ResamplingSignal Step=???> is read as 0.25";
    CoreProcess batch(folder, "/proc", {}, {"/input:" + name}, CoreProcess::kNoFileSizeLimit, true);
    EXPECT_EQ(0, batch.WaitForExit(kExitTimeoutMs)) << batch.ErrorOutput();
    EXPECT_TRUE(Holds(batch.ErrorOutput(), warning)) << batch.ErrorOutput();
    EXPECT_TRUE(Holds(folder.MainLogText("PROC"), warning)) << folder.MainLogText("PROC");
    ExpectReplayedAtTheSameStep(folder, moment.measurementFolder);
}
