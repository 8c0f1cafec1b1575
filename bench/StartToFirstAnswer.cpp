// Start-up as the operator's GUI meets it: from the start of the measurement core's process until its first
// answer on the GUI link, against the whole run of TVK-Core /help.
#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "CoreOperator.h"
#include "FigureReport.h"
#include "GuiLink.h"
#include "Median.h"
#include "support/CoreLauncher.h"

#include "messages/CommonApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kStartTargetRatio = 2.5;
constexpr double kWaitSeconds = 60.0;

// One start of the core on the folder: seconds until its first answer, or a negative value when it never
// answered. The core is quit (and at last killed) before the next start, which takes the same lock.
double SecondsToFirstAnswer(const CoreBenchSettings& settings, const BenchDataFolder& folder, int run)
{
    const auto start = std::chrono::steady_clock::now();
    realcore::CoreLauncher core(settings.core, "/meas", {"/appdata_path:" + folder.Root()}, folder.CoreEnvironment(),
                                folder.Path("start-" + std::to_string(run) + ".log"));
    GuiLink link;
    CoreOperator gui(link);
    const bool answered = link.Connect(core.GuiAddress(), kWaitSeconds) && gui.State() != "no answer";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A core still booting refuses Quit: it is asked once it is ready. One that never got there is asked to
    // end by a stop signal.
    if (answered && gui.WaitFor("HWStandby", kWaitSeconds))
        gui.Command(zav::protobuf::mc_CommandQuit, zav::protobuf::CommandQuit());
    else
        core.Kill(SIGTERM);
    if (core.WaitForExit(static_cast<int>(kWaitSeconds * 1000)) == realcore::CoreLauncher::kNotEnded)
        std::fprintf(stderr, "core bench: the core did not quit; it is killed\n");
    if (!answered)
        std::fprintf(stderr, "core bench: the core never answered (log %s)\n",
                     folder.Path("start-" + std::to_string(run) + ".log").c_str());
    return answered ? seconds : -1.0;
}

}  // namespace

bool ReportStartToFirstAnswer(const CoreBenchSettings& settings)
{
    BenchDataFolder folder(settings.shippedFolder);
    std::vector<double> helpSeconds;
    std::vector<double> answerSeconds;
    for (int run = 0; run <= settings.runs; ++run) {
        const double help = HelpSeconds(settings);
        const double answer = help < 0.0 ? -1.0 : SecondsToFirstAnswer(settings, folder, run);
        if (answer < 0.0)
            return false;
        if (run == 0)
            continue;  // the warm-up run of each
        helpSeconds.push_back(help);
        answerSeconds.push_back(answer);
    }
    ReportTimeRatio("start to the first GUI answer", Median(answerSeconds), "TVK-Core /help", Median(helpSeconds),
                    kStartTargetRatio);
    ReportNote("medians of " + std::to_string(settings.runs) +
               " starts of /meas on the shipped data folder, each beside a run of /help");
    return true;
}
