// Resident memory of the measurement core through a run at the shipped simulated trolley's own pace (some
// 3.6 steps a second): at its first GUI answer, after HW up, and after 1 (and, on request, 5) minutes of
// measuring, when the main domain's ring of 400 steps has long been full. Against the peak of TVK-Core /help,
// the program with nothing but its libraries loaded.
#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "CoreOperator.h"
#include "FigureReport.h"
#include "GuiLink.h"
#include "ResidentMemory.h"
#include "support/CoreLauncher.h"

#include "messages/CommonApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr double kWaitSeconds = 60.0;
constexpr double kStartTargetMb = 50.0;
constexpr double kHwUpTargetMb = 50.0;
constexpr double kOneMinuteTargetMb = 70.0;
constexpr double kFiveMinutesTargetMb = 80.0;
// The devices' threads start at HW up; their memory is read once they have run a moment.
constexpr auto kHwUpSettle = std::chrono::seconds(1);
constexpr auto kSamplePause = std::chrono::seconds(1);
const char* const kReference = "TVK-Core /help";

// Measures until the time since start has passed, sampling the resident memory; the largest sample so far.
double MeasureUntil(std::chrono::steady_clock::time_point start, std::chrono::seconds time, pid_t core,
                    double largestMb)
{
    while (std::chrono::steady_clock::now() - start < time) {
        largestMb = std::max(largestMb, ResidentMb(core));
        std::this_thread::sleep_for(kSamplePause);
    }
    return largestMb;
}

void ReportWhileMeasuring(const std::string& when, pid_t core, CoreOperator& gui, double largestMb,
                          const HelpReference& reference, double targetMb)
{
    ReportMemory("resident memory after " + when + " of measuring", ResidentMb(core), kReference,
                 reference.peakResidentMb, targetMb);
    ReportNote(std::to_string(gui.StepsMade()) + " steps made; the largest sample while measuring " +
               std::to_string(static_cast<int>(largestMb + 0.5)) + " MB");
}

bool MeasureAndReport(realcore::CoreLauncher& core, CoreOperator& gui, const CoreBenchSettings& settings,
                      const HelpReference& reference)
{
    ReportMemory("resident memory at start (GUI answered)", ResidentMb(core.Pid()), kReference,
                 reference.peakResidentMb, kStartTargetMb);
    if (!gui.HwUp(kWaitSeconds))
        return false;
    std::this_thread::sleep_for(kHwUpSettle);
    ReportMemory("resident memory after HW up", ResidentMb(core.Pid()), kReference, reference.peakResidentMb,
                 kHwUpTargetMb);
    if (!gui.StartMeasurement(kWaitSeconds))
        return false;
    const auto measuring = std::chrono::steady_clock::now();
    double largestMb = MeasureUntil(measuring, std::chrono::minutes(1), core.Pid(), 0.0);
    ReportWhileMeasuring("1 minute", core.Pid(), gui, largestMb, reference, kOneMinuteTargetMb);
    if (settings.fiveMinutes) {
        largestMb = MeasureUntil(measuring, std::chrono::minutes(5), core.Pid(), largestMb);
        ReportWhileMeasuring("5 minutes", core.Pid(), gui, largestMb, reference, kFiveMinutesTargetMb);
    } else {
        ReportNote("the 5-minute figure: run with --five-minutes");
    }
    const int peakMb = static_cast<int>(PeakResidentMb(core.Pid()) + 0.5);
    ReportNote("peak resident memory of the run so far " + std::to_string(peakMb) + " MB");
    return gui.StopMeasurement(kWaitSeconds);
}

}  // namespace

bool ReportResidentMemory(const CoreBenchSettings& settings, const HelpReference& reference)
{
    BenchDataFolder folder(settings.shippedFolder);
    realcore::CoreLauncher core(settings.core, "/meas", {"/appdata_path:" + folder.Root()}, folder.CoreEnvironment(),
                                folder.Path("memory.log"));
    GuiLink link;
    CoreOperator gui(link);
    if (!link.Connect(core.GuiAddress(), kWaitSeconds) || gui.State() == "no answer") {
        std::fprintf(stderr, "core bench: the core never answered (log %s)\n", folder.Path("memory.log").c_str());
        return false;
    }
    const bool played = MeasureAndReport(core, gui, settings, reference);
    // A core that did not play its part is asked to end as a service manager would: it stops a running
    // measurement first.
    return gui.EndCore(core, played, "the memory was not measured", folder.Path("memory.log"), kWaitSeconds);
}
