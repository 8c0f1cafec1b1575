// A calibration save as the calibration GUI meets it: a calibration core on the shipped data folder, its
// calibration running, CommandSaveCfgZav from the request until its answer (the new cfg_zav.xml written beside
// the old one, loaded back as each core that reads it would, and renamed over it), against TVK-Core /help:
//   - in wall time, which holds the two waits for the disk (the durable write and rename) and stretches
//     with the machine's load;
//   - in processor time of the thread that serves the GUI connection, where the save does all its work:
//     the work of the save alone, the calibration's own threads left out, which stays near the same on a
//     busy machine and so shows a save that costs more than it did. The page faults of that thread are
//     printed below it: fresh memory that the save's checks take and give back each time.
// Every save is timed, the core's first one too: the first saves of a core may cost more than the later ones
// (they take the memory that the later ones reuse), and an operator saves only a few times in a calibration.
// So the processor time and the page faults are those of all saves together, divided by their number.
#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "CoreOperator.h"
#include "FigureReport.h"
#include "GuiLink.h"
#include "Median.h"
#include "ThreadUsage.h"
#include "TimedProcess.h"
#include "support/CoreLauncher.h"

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace pb = zav::protobuf;

namespace {

constexpr double kSaveTargetRatio = 1.5;
// A save measured 0.06x to 0.13x at load averages 0 to 8, and 0.27x to 0.56x while each check of it cleared the
// event rings' tables by hand.
constexpr double kSaveProcessorTargetRatio = 0.2;
constexpr double kWaitSeconds = 60.0;
// The threads that serve the GUI connections ("GUI-1", ...); the server's own "GUI" only accepts them.
const char* const kConnectionThreads = "GUI-";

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

struct SaveTimes {
    std::vector<double> help;
    std::vector<double> helpProcessor;
    std::vector<double> saves;
    // Of all saves together; negative when the core's threads could not be read.
    double saveProcessorSeconds = 0.0;
    long long savePageFaults = 0;
};

bool TimeSaves(const CoreBenchSettings& settings, pid_t core, CoreOperator& gui, SaveTimes& times)
{
    for (int run = 0; run < settings.runs; ++run) {
        ProcessRun help;
        if (!TimeHelp(settings, help))
            return false;
        const ThreadUsage before = ThreadsUsage(core, kConnectionThreads);
        const auto asked = std::chrono::steady_clock::now();
        if (!gui.Command(pb::mc_CommandSaveCfgZav, pb::CommandSaveCfgZav()))
            return false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        const ThreadUsage after = ThreadsUsage(core, kConnectionThreads);
        times.help.push_back(help.seconds);
        times.helpProcessor.push_back(help.cpuSeconds);
        times.saves.push_back(seconds);
        if (!before.read || !after.read || times.saveProcessorSeconds < 0.0) {
            times.saveProcessorSeconds = -1.0;
            continue;
        }
        times.saveProcessorSeconds += after.processorSeconds - before.processorSeconds;
        times.savePageFaults += after.pageFaults - before.pageFaults;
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
    SaveTimes times;
    const bool played = link.Connect(core.GuiAddress(), kWaitSeconds) && StartCalibration(gui) &&
                        TimeSaves(settings, core.Pid(), gui, times);
    // A running calibration is stopped before the quit, as the GUI does.
    const bool stopped = played && gui.Command(pb::mc_CommandStopCalibration, pb::CommandStopCalibration()) &&
                         gui.WaitFor("HWStandby", kWaitSeconds);
    if (!gui.EndCore(core, stopped, "the calibration core did not save and stop", log, kWaitSeconds))
        return false;
    ReportTimeRatio("calibration save of cfg_zav.xml", Median(times.saves), "TVK-Core /help", Median(times.help),
                    kSaveTargetRatio);
    const double saves = static_cast<double>(times.saves.size());
    if (times.saveProcessorSeconds >= 0.0) {
        ReportTimeRatio("calibration save of cfg_zav.xml, in processor time of its GUI thread",
                        times.saveProcessorSeconds / saves, "TVK-Core /help in processor time",
                        Median(times.helpProcessor), kSaveProcessorTargetRatio);
        char faultsNote[64];
        std::snprintf(faultsNote, sizeof faultsNote, "page faults: %.0f a save",
                      static_cast<double>(times.savePageFaults) / saves);
        ReportNote(faultsNote);
    } else {
        ReportNote("the processor time of a save is not measured: /proc does not show the core's threads");
    }
    ReportNote(std::to_string(times.saves.size()) +
               " saves from the first, each beside a run of /help: the median wall time, the processor time of all "
               "together a save");
    return true;
}
