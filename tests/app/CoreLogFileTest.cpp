// The real program's log file keeps the lines that explain a failure also when the core dies right after
// logging them: a warning, and an error box (logged at notice priority), is in the file as soon as the core
// has acted on it, so a core killed with SIGKILL at that moment leaves it there, together with every line
// logged before it.
#include "support/RealCore.h"

#include <csignal>
#include <regex>
#include <string>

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
