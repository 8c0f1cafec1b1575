// A calibration save as the calibration GUI meets it: a calibration core on the shipped data folder, its
// calibration running, CommandSaveCfgZav from the request until its answer (the new cfg_zav.xml written beside
// the old one, loaded back as each core that reads it would, and renamed over it), against TVK-Core /help.
#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "CoreOperator.h"
#include "FigureReport.h"
#include "GuiLink.h"
#include "Median.h"
#include "support/CoreLauncher.h"

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace pb = zav::protobuf;

namespace {

constexpr double kSaveTargetRatio = 1.5;
constexpr double kWaitSeconds = 60.0;

// The calibration of segment TVK started, and running; false, saying so, when the core did not get there.
bool StartCalibration(CoreOperator& gui)
{
    pb::CommandStartCalibration start;
    start.set_segment("TVK");
    start.set_calibration("");
    if (!gui.WaitFor("HWStandby", kWaitSeconds) || !gui.Command(pb::mc_CommandStartCalibration, start))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pb::ResponseCalibrationStatus status;
        if (gui.Ask(pb::mc_RequestCalibrationStatus, pb::RequestCalibrationStatus(), pb::mc_ResponseCalibrationStatus,
                    status) &&
            status.has_corestaterunning())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "core bench: the calibration did not start running\n");
    return false;
}

bool TimeSaves(const CoreBenchSettings& settings, CoreOperator& gui, std::vector<double>& help,
               std::vector<double>& saves)
{
    for (int run = 0; run <= settings.runs; ++run) {
        const double helpSeconds = HelpSeconds(settings);
        const auto asked = std::chrono::steady_clock::now();
        if (helpSeconds < 0.0 || !gui.Command(pb::mc_CommandSaveCfgZav, pb::CommandSaveCfgZav()))
            return false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        if (run == 0)
            continue;  // the warm-up
        help.push_back(helpSeconds);
        saves.push_back(seconds);
    }
    return true;
}

}  // namespace

bool ReportCalibrationSave(const CoreBenchSettings& settings)
{
    BenchDataFolder folder(settings.shippedFolder);
    const std::string log = folder.Path("calibration.log");
    realcore::CoreLauncher core(settings.core, "/calib", {"/appdata_path:" + folder.Root()}, folder.CoreEnvironment(),
                                log);
    GuiLink link;
    CoreOperator gui(link);
    std::vector<double> help;
    std::vector<double> saves;
    const bool played =
        link.Connect(core.GuiAddress(), kWaitSeconds) && StartCalibration(gui) && TimeSaves(settings, gui, help, saves);
    // A running calibration is stopped before the quit, as the GUI does.
    if (played && gui.Command(pb::mc_CommandStopCalibration, pb::CommandStopCalibration()) &&
        gui.WaitFor("HWStandby", kWaitSeconds))
        gui.Command(pb::mc_CommandQuit, pb::CommandQuit());
    else
        core.Kill(SIGTERM);
    const int exitCode = core.WaitForExit(static_cast<int>(kWaitSeconds * 1000));
    if (!played || exitCode != 0) {
        std::fprintf(stderr, "core bench: the calibration core did not save, it ended with %d (log %s)\n", exitCode,
                     log.c_str());
        return false;
    }
    ReportTimeRatio("calibration save of cfg_zav.xml", Median(saves), "TVK-Core /help", Median(help),
                    kSaveTargetRatio);
    ReportNote("medians of " + std::to_string(settings.runs) + " saves, each beside a run of /help");
    return true;
}
