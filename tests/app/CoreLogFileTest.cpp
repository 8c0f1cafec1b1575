// The real program's log file keeps the lines that explain a failure also when the core dies right after
// logging them: a warning, and an error box (logged at notice priority), is in the file as soon as the core
// has acted on it, so a core killed with SIGKILL at that moment leaves it there, together with every line
// logged before it. Each start writes a log file of its own, made new: cores started within one second on
// one data folder, or a file left under the name, never mix their lines.
#include "support/RealCore.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Timespan.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

const int kToldTimeoutMs = 60000;

// Speed limits so low that no speed the supervision computes stays below them: the core warns of that at
// the start of every measurement.
void SetUnreachableSpeedLimits(CoreDataFolder& folder)
{
    std::string text = folder.ReadConfig();
    for (const char* limit : {"WarnSpeed", "OverSpeed"}) {
        const std::regex constant(std::string("<Constant Name=\"") + limit + "\" Units=\"[^\"]*\">[^<]*<");
        ASSERT_TRUE(std::regex_search(text, constant)) << "no " << limit << " in the configuration";
        text = std::regex_replace(text, constant, std::string("<Constant Name=\"") + limit + "\" Units=\"m/s\">0.001<");
    }
    folder.WriteConfig(text);
}

// The operator is told right after the core logged why: a core killed then has written both into its log.
std::string LogOfACoreKilledWhenTold(CoreDataFolder& folder, GuiOperator& gui, CoreProcess& core,
                                     const std::string& told)
{
    EXPECT_TRUE(gui.WaitUntilTold(told, kToldTimeoutMs)) << gui.NotificationText();
    core.Kill(SIGKILL);
    EXPECT_EQ(-SIGKILL, core.WaitForExit(10000));
    return folder.MainLogText();
}

// How often a text stands in another.
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Every main log of the mode holds the banner of one start, naming that very file.
void ExpectOneStartPerLog(const CoreDataFolder& folder, const std::string& mode)
{
    for (const std::string& log : folder.MainLogs(mode)) {
        const std::string text = CoreDataFolder::ReadText(log);
        EXPECT_EQ(1, CountOf(text, "Start timestamp: ")) << log << ":\n" << text;
        EXPECT_NE(std::string::npos, text.find("Log file       : " + log + "\n")) << log << ":\n" << text;
    }
}

}  // namespace

TEST(CoreLogFileTest, AWarningIsInTheLogFileOfACoreKilledRightAfterIt)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(SetUnreachableSpeedLimits(folder));
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
    const std::string log = LogOfACoreKilledWhenTold(folder, gui, core, "the speed limit is below the lowest speed");
    const std::size_t warning = log.find("TVKKmResampler::InitSpeedCheck - WarnSpeed = 0.00 m/s");
    EXPECT_NE(std::string::npos, warning) << "the log holds:\n" << log;
    const std::size_t banner = log.find("Start timestamp: ");
    EXPECT_NE(std::string::npos, banner) << "the lines before the warning are missing";
    EXPECT_LT(banner, warning);
}

TEST(CoreLogFileTest, AnErrorBoxIsInTheLogFileOfACoreKilledRightAfterIt)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<InitSpace Units=\"MB\">500</InitSpace>", "<InitSpace Units=\"MB\">900000000</InitSpace>");
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.Accepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart(), "CommandStartMeasurement");
    const std::string log = LogOfACoreKilledWhenTold(folder, gui, core, "Not enough disk space");

    // The whole box: its rules, the place, the message and the exceptions it nests.
    const std::regex box("-{68}\nDataThread::Start\nException message: [^\n]*\n(InnerException message: [^\n]*\n)*"
                         "-{68}\n");
    EXPECT_TRUE(std::regex_search(log, box)) << "the log holds:\n" << log;
}

// Three evaluation cores (each with its own lock folder and GUI) started together on one data folder, at the
// start of a second so that they share it: three log files, one start in each.
TEST(CoreLogFileTest, CoresStartedInOneSecondOnOneDataFolderWriteLogFilesOfTheirOwn)
{
    CoreDataFolder folder;
    const int kCores = 3;
    const auto now = std::chrono::system_clock::now();
    std::this_thread::sleep_until(std::chrono::time_point_cast<std::chrono::seconds>(now) + std::chrono::seconds(1) +
                                  std::chrono::milliseconds(20));
    std::vector<std::unique_ptr<CoreProcess>> cores;
    for (int i = 0; i < kCores; ++i) {
        const std::string locks = folder.Path("locks-" + std::to_string(i));
        Poco::File(locks).createDirectories();
        cores.push_back(std::make_unique<CoreProcess>(folder, "/eval", std::map<std::string, std::string>{
                                                                           {"TVK_LOCK_DIR", locks}}));
    }
    for (auto& core : cores) {
        GuiOperator gui(*core);
        ASSERT_TRUE(gui.IsConnected()) << core->Output();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core->Output();
    }
    EXPECT_EQ(static_cast<std::size_t>(kCores), folder.MainLogs("EVAL").size());
    ExpectOneStartPerLog(folder, "EVAL");
}

// Files already under the names a start would take (a log left there, or made by another program) are never
// added to: the start takes the next free name, which its banner names, and the files keep their bytes.
TEST(CoreLogFileTest, AStartNeverAddsToAFileItFindsUnderItsName)
{
    CoreDataFolder folder;
    const int kSecondsCovered = 30;
    std::map<std::string, std::string> leftThere;
    Poco::LocalDateTime second;
    for (int i = 0; i < kSecondsCovered; ++i, second += Poco::Timespan(1, 0)) {
        const std::string path =
            folder.Path("log/TVK-Core-EVAL." + Poco::DateTimeFormatter::format(second, "%Y%m%d_%H%M%S") + ".log");
        leftThere[path] = "a line left there by an earlier start\n";
        CoreDataFolder::WriteText(path, leftThere[path]);
    }
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    for (const auto& file : leftThere)
        EXPECT_EQ(file.second, CoreDataFolder::ReadText(file.first)) << file.first;
    std::vector<std::string> made;
    for (const std::string& log : folder.MainLogs("EVAL"))
        if (leftThere.count(log) == 0)
            made.push_back(log);
    ASSERT_EQ(1u, made.size());
    EXPECT_TRUE(std::regex_search(made[0], std::regex("_2\\.log$"))) << made[0];
    const std::string text = CoreDataFolder::ReadText(made[0]);
    EXPECT_NE(std::string::npos, text.find("Log file       : " + made[0] + "\n")) << text;
}
