/*
 * Times a core that serves every signal back to back and then with pauses, and sets the two side
 * by side. TimePacedServing fills a PacedServingTimes from passes of ServePaged on a core that
 * already has the measurement open. PlayPacedWithoutHugePages launches a core of its own, opens
 * the measurement there and hands over to it. ReportPacedServing only reads the filled struct; its
 * pages text is not set by TimePacedServing, so it has to be set separately before reporting.
 */
#include "PacedServing.h"

#include "FigureReport.h"
#include "GuiLink.h"
#include "HugePages.h"
#include "Median.h"
#include "SignalServing.h"
#include "ThreadUsage.h"
#include "support/CoreLauncher.h"

#include "messages/MessageCodes.pb.h"
#include "messages/OfflineApp.pb.h"

#include <Poco/Path.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace pb = zav::protobuf;

namespace {

// A reply at a person's pace in the room of the last one costs what it costs back to back; fresh room cost
// 4.3x on small pages and with huge pages alike.
constexpr double kPausedTargetRatio = 1.5;
// As back to back: a few faults for 20 MB on huge pages, where fresh small pages take 5,000.
constexpr double kPausedFaultsPerMbTarget = 10.0;
constexpr double kWaitSeconds = 60.0;

double PerLargeReply(const PagedServingCost& cost)
{
    // A pass without a large reply would divide by zero, so it counts as 0; 0.6 s over 12 large
    // replies gives 0.05 s each.
    return cost.largeReplies > 0 ? cost.largeRepliesProcessorSeconds / cost.largeReplies : 0.0;
}

// What the core spends with no request, over one pause: the part of a paused pass that is not the replies'.
bool MeasureRest(pid_t core, double seconds, double& restSeconds)
{
    const ThreadUsage before = ThreadsUsage(core, "");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ThreadUsage after = ThreadsUsage(core, "");
    // Computed even when a reading failed, so restSeconds means something only when the function
    // returns true.
    restSeconds = after.processorSeconds - before.processorSeconds;
    return before.read && after.read;
}

// The kernel's line names every mode with the active one in brackets, as in "always [madvise]
// never"; "not offered" stands when the file cannot be opened.
std::string SystemHugePages()
{
    std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    char text[128] = "not offered";
    if (file != nullptr) {
        // At an immediate end of file fgets leaves the buffer as it was, so without the clearing
        // an empty file would read as "not offered".
        if (std::fgets(text, sizeof text, file) == nullptr)
            text[0] = '\0';
        std::fclose(file);
    }
    std::string setting(text);
    while (!setting.empty() && setting.back() == '\n')
        setting.pop_back();
    return setting;
}

}  // namespace

bool TimePacedServing(const CoreBenchSettings& settings, CoreOperator& gui, pid_t core, PacedServingTimes& times)
{
    pb::ResponseMeasurementInfo info;
    if (!AskMeasurementInfo(gui, info))
        return false;
    // Run 0 is the warm-up: with runs = 5 the loop makes six passes and keeps the figures of five.
    for (int run = 0; run <= settings.runs; ++run) {
        // ServePaged resets the cost it is given, so no pass adds to the one before.
        if (!ServePaged(gui, core, info, PagedRanges::Whole, times.lastBackToBack))
            return false;
        if (run == 0)
            continue;
        times.backToBack.push_back(times.lastBackToBack.processorSeconds);
        times.backToBackLargeReply.push_back(PerLargeReply(times.lastBackToBack));
        times.backToBackFaults.push_back(static_cast<double>(times.lastBackToBack.pageFaults));
    }
    // The rest is measured over a pause of the same length, and a failed reading skips the long
    // paused pass. ServePaged sleeps before every request but the first: 40 replies at 3 s wait 39
    // x 3 = 117 s.
    return MeasureRest(core, settings.pauseSeconds, times.restProcessorSeconds) &&
           ServePaged(gui, core, info, PagedRanges::Whole, times.paused, settings.pauseSeconds);
}

bool PlayPacedWithoutHugePages(const CoreBenchSettings& settings, const BenchDataFolder& folder,
                               const std::string& measurement, PacedServingTimes& times)
{
    const std::string log = folder.Path("evaluation-small-pages.log");
    // Declared outside the block because the core must outlive smallPages, which exists only while
    // the core is launched.
    std::unique_ptr<realcore::CoreLauncher> core;
    {
        const WithoutHugePages smallPages;
        core = std::make_unique<realcore::CoreLauncher>(settings.core, "/eval",
                                                        std::vector<std::string>{"/appdata_path:" + folder.Root()},
                                                        folder.CoreEnvironment(), log);
    }
    // This text goes into the figures' titles, so a core that took huge pages all the same is not
    // reported as one without them.
    times.pages = TakesHugePages(core->Pid()) ? "huge pages refused but taken" : "without huge pages";
    GuiLink link;
    CoreOperator gui(link);
    pb::CommandOpenMeasurement open;
    // Only the folder's name is sent, "M1" for "/x/data/M1"; a path ending in a slash would give
    // an empty name.
    open.set_measurementpath(Poco::Path(measurement).getFileName());
    const bool played = link.Connect(core->GuiAddress(), kWaitSeconds) && gui.WaitFor("HWStandby", kWaitSeconds) &&
                        gui.Command(pb::mc_CommandOpenMeasurement, open) &&
                        TimePacedServing(settings, gui, core->Pid(), times);
    return gui.EndCore(*core, played, "the evaluation without huge pages failed", log, kWaitSeconds);
}

void ReportPacedServing(const CoreBenchSettings& settings, const PacedServingTimes& times)
{
    const PagedServingCost& paused = times.paused;
    const std::string pace = SecondsText(settings.pauseSeconds) + " between replies";
    ReportTimeRatio("evaluation, " + times.pages + ": every signal in whole ranges with " + pace +
                        ", the processor time of the core's connection per reply over 1 MB (" + std::to_string(paused.largeReplies) +
                        " of " + std::to_string(paused.replies) + " replies)",
                    PerLargeReply(paused), "the same back to back", Median(times.backToBackLargeReply),
                    kPausedTargetRatio);
    // Megabytes are decimal here, while the limit for a large reply is 1 << 20 bytes.
    ReportPerUnit("evaluation, " + times.pages + ": the core's page faults in that pass", paused.pageFaults,
                  "page faults", static_cast<double>(paused.replyBytes) / 1e6, "MB served", kPausedFaultsPerMbTarget);
    // These times cover the whole core, so the paused pass also carries what the core spends at
    // rest in each pause; the rest figure is printed beside them for that reason.
    ReportNote("per pass " + SecondsText(paused.processorSeconds) + " with " + pace + " against " +
               SecondsText(Median(times.backToBack)) + " back to back (" +
               RatioText(paused.processorSeconds, Median(times.backToBack)) + "), " +
               std::to_string(static_cast<long long>(Median(times.backToBackFaults))) +
               " page faults back to back (" + std::to_string(paused.largeRepliesPageFaults) +
               " of the paused pass's in its connection over its replies over 1 MB); a pause without a request costs "
               "the core " + SecondsText(times.restProcessorSeconds) + " (in the time per pass); " + std::to_string(paused.largeReplyBytes / 1000000) + " MB in replies over 1 MB, " +
               std::to_string(paused.replyBytes / 1000000) + " MB served per pass; system huge pages: " +
               SystemHugePages());
}
