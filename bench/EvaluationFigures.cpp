// The evaluation core (/eval) on the long measurement that the batch figures replay, recorded in the same
// run, as an evaluator's GUI meets it:
//   - the open of the measurement, from the command until the answer, against TVK-Core /help;
//   - every one-value signal of the measurement info over its whole length, one request a signal, against
//     cat reading the measurement's files: each signal's range loads the stored records again, since the
//     step ring holds only 400 of them.
//   - the same signals served on two connections at once, each from its own thread, against the one
//     connection's serve of the same rounds: the GUI server takes two connections, and whatever makes them
//     wait for each other (the step rings and their loaders are the core's, not a connection's) shows here.
//     Taking turns whole would read 2x; above it is the cost of the turn-taking, below it the two overlap.
//   - every signal of the measurement info over all its steps, asked on from where each reply ended, in the
//     core's processor time per pass: in whole ranges (a camera profile fills replies of up to 20 MB) against the
//     same steps in ranges whose replies stay under half a megabyte. What large replies cost beyond the values
//     they carry shows here, and in the page faults of the pass in whole ranges per MB served.
//   - the pass in whole ranges with a pause of a few seconds between replies, as a person pages through
//     profiles, against the same back to back, in the core's processor time per reply over 1 MB and in page
//     faults: on this core with huge pages as the system offers them, and on one that takes none
//     (PacedServing.h).
//   - the core's resident memory after replies of some 20 MB each (a camera profile over the whole
//     measurement, which takes the whole of a reply), against the same core after the first of them: a
//     connection gives what such replies took back once its GUI is idle, which the figure waits for before it
//     reads the one and the other.
#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "CoreOperator.h"
#include "FigureReport.h"
#include "GuiLink.h"
#include "MeasurementFiles.h"
#include "MeasurementRecording.h"
#include "Median.h"
#include "PacedServing.h"
#include "PagedServing.h"
#include "ResidentMemory.h"
#include "SignalServing.h"
#include "support/CoreLauncher.h"
#include "threads/GuiIdleness.h"

#include "messages/CommonApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/OfflineApp.pb.h"

#include <Poco/Path.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pb = zav::protobuf;

namespace {

constexpr double kOpenTargetRatio = 1.5;
constexpr double kServeTargetRatio = 8.0;
constexpr double kTwoConnectionsTargetRatio = 2.2;
// Replies of 20 MB back to back are each filled in the room of the last, as small replies are.
constexpr double kPagedTargetRatio = 2.5;
// A reply's fresh pages are huge ones where the system offers them: a few faults for 20 MB, where small pages
// take 5,000.
constexpr double kPagedFaultsPerMbTarget = 10.0;
// The core after the signals and one large reply holds some 60 MB, most of it the step ring: the further
// replies may leave a few MB.
constexpr double kLargeRepliesTargetMb = 65.0;
constexpr int kLargeReplies = 10;
// How long after the GUI became idle the room of its replies may take to go: the connection looks at its GUI
// once a second, later on a busy machine. A room still held then shows in the figure.
constexpr auto kGiveBackGrace = std::chrono::seconds(15);
constexpr double kWaitSeconds = 60.0;

double SecondsSince(const Poco::Timestamp& start)
{
    return static_cast<double>(start.elapsed()) / 1e6;
}

struct EvaluationTimes {
    std::vector<double> help;
    std::vector<double> open;
    std::vector<double> serve;
    std::vector<double> serveOnTwo;
    std::vector<double> cat;
    std::vector<double> pagedWhole;
    std::vector<double> pagedSmall;
    std::vector<double> pagedWholeFaults;
    std::vector<double> pagedSmallFaults;
    PagedServingCost lastPagedWhole;
    PagedServingCost lastPagedSmall;
    PacedServingTimes pacedOnOfferedPages;
    PacedServingTimes pacedOnSmallPages;
    int servedSignals = 0;
    FallenMemory beforeLargeReplies;
    FallenMemory afterLargeReplies;
    long long largestReplyBytes = 0;
};

// The whole of a camera profile: each reply carries what fits of it, some 20 MB.
pb::RequestSignalData WholeProfileRequest()
{
    pb::RequestSignalData request;
    pb::SignalDataRange* range = request.add_signaldataranges();
    range->mutable_signalkey()->set_domain("TVK");
    range->mutable_signalkey()->set_signalid("pPowerProfileRight");
    range->mutable_signalkey()->set_israwdata(false);
    range->set_startindex(0);
    range->set_stopindex(1000000);
    return request;
}

bool AskLargeReply(CoreOperator& gui, const pb::RequestSignalData& request, EvaluationTimes& times,
                   std::chrono::steady_clock::time_point& answered)
{
    pb::ResponseSignalData answer;
    if (!gui.Ask(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData, answer))
        return false;
    answered = std::chrono::steady_clock::now();
    times.largestReplyBytes = std::max<long long>(times.largestReplyBytes, static_cast<long long>(answer.ByteSizeLong()));
    return true;
}

// The core's memory once its GUI, answered then and asking nothing since, has been idle long enough for the
// connection to give the room of its replies back: read as the memory falls from what the room held, which
// comes no sooner than the idle time after the answer (the connection counts it from a moment later, and looks
// at its GUI once a second).
FallenMemory MemoryOnceIdle(pid_t core, std::chrono::steady_clock::time_point answered)
{
    const double heldMb = ResidentMb(core);
    const auto idle = answered + std::chrono::milliseconds(CGuiIdleness::kIdleAfterMs);
    std::this_thread::sleep_until(idle);
    return ResidentMbOnceFallen(core, heldMb, idle + kGiveBackGrace);
}

// Whether a reading of MemoryOnceIdle saw the room go, for the figure's note.
std::string HowRead(const std::string& when, const FallenMemory& memory)
{
    return when + (memory.fell ? " as the memory fell"
                               : " " + std::to_string(kGiveBackGrace.count()) + " s later, the memory not fallen");
}

// The whole of a camera profile, asked once and then kLargeReplies times more. The memory before them is read
// after the first, once the profile's steps have been loaded into the ring, which is the ring's memory and not
// the replies'; before and after alike once the connection has given the replies' room back.
bool AskLargeReplies(CoreOperator& gui, pid_t core, EvaluationTimes& times)
{
    const pb::RequestSignalData request = WholeProfileRequest();
    std::chrono::steady_clock::time_point answered;
    if (!AskLargeReply(gui, request, times, answered))
        return false;
    times.beforeLargeReplies = MemoryOnceIdle(core, answered);
    for (int reply = 0; reply < kLargeReplies; ++reply)
        if (!AskLargeReply(gui, request, times, answered))
            return false;
    times.afterLargeReplies = MemoryOnceIdle(core, answered);
    return true;
}

// The pass in small replies and the pass in whole ranges in turn, so that a machine whose load changes meets
// both alike; the first round only warms up.
bool TimePagedServing(const CoreBenchSettings& settings, CoreOperator& gui, pid_t core, EvaluationTimes& times)
{
    pb::ResponseMeasurementInfo info;
    if (!AskMeasurementInfo(gui, info))
        return false;
    for (int run = 0; run <= settings.runs; ++run) {
        if (!ServePaged(gui, core, info, PagedRanges::Small, times.lastPagedSmall) ||
            !ServePaged(gui, core, info, PagedRanges::Whole, times.lastPagedWhole))
            return false;
        if (run == 0)
            continue;
        times.pagedSmall.push_back(times.lastPagedSmall.processorSeconds);
        times.pagedWhole.push_back(times.lastPagedWhole.processorSeconds);
        times.pagedSmallFaults.push_back(static_cast<double>(times.lastPagedSmall.pageFaults));
        times.pagedWholeFaults.push_back(static_cast<double>(times.lastPagedWhole.pageFaults));
    }
    return true;
}

bool Open(CoreOperator& gui, const std::string& measurement, double& seconds)
{
    pb::CommandOpenMeasurement open;
    open.set_measurementpath(Poco::Path(measurement).getFileName());
    const Poco::Timestamp start;
    const bool opened = gui.Command(pb::mc_CommandOpenMeasurement, open);
    seconds = SecondsSince(start);
    return opened;
}

bool ServeOnOneConnection(CoreOperator& gui, double& seconds, int& servedSignals)
{
    pb::ResponseMeasurementInfo info;
    if (!AskMeasurementInfo(gui, info))
        return false;
    const Poco::Timestamp start;
    const bool served = ServeSignals(gui, info, "the first connection", servedSignals);
    seconds = SecondsSince(start);
    return served;
}

// One connection's part in the serve on two: it runs on a thread of its own.
struct ConnectionServe {
    ConnectionServe(CoreOperator& connectionGui, std::string connectionName)
        : gui(connectionGui), name(std::move(connectionName))
    {
    }

    CoreOperator& gui;
    std::string name;
    pb::ResponseMeasurementInfo info;
    bool served = false;
    int servedSignals = 0;

    void operator()() { served = ServeSignals(gui, info, name, servedSignals); }
};

// Both connections ask for the same signals at the same time; the wall time runs until the later one has
// its last answer. Each asks for the info first, untimed: a connection serves only what its own info listed.
bool ServeOnTwoConnections(CoreOperator& first, CoreOperator& second, double& seconds)
{
    ConnectionServe firstServe{first, "the first connection"};
    ConnectionServe secondServe{second, "the second connection"};
    if (!AskMeasurementInfo(first, firstServe.info) || !AskMeasurementInfo(second, secondServe.info))
        return false;
    const Poco::Timestamp start;
    std::thread firstThread(std::ref(firstServe));
    std::thread secondThread(std::ref(secondServe));
    firstThread.join();
    secondThread.join();
    seconds = SecondsSince(start);
    return firstServe.served && secondServe.served;
}

// Each round runs /help, the open, the signals on one connection, then on two, and cat in turn, so that a
// machine whose load changes meets every figure and its reference alike. The first round only warms up.
bool TimeRounds(const CoreBenchSettings& settings, CoreOperator& gui, CoreOperator& secondGui,
                const std::string& measurement, EvaluationTimes& times)
{
    const std::vector<std::string> files = MeasurementFiles(measurement);
    for (int run = 0; run <= settings.runs; ++run) {
        const double help = HelpSeconds(settings);
        double open = 0.0;
        double serve = 0.0;
        double serveOnTwo = 0.0;
        ProcessRun cat;
        if (help < 0.0 || !Open(gui, measurement, open) || !ServeOnOneConnection(gui, serve, times.servedSignals) ||
            !ServeOnTwoConnections(gui, secondGui, serveOnTwo) || !CatFiles(files, cat))
            return false;
        if (run == 0)
            continue;
        times.help.push_back(help);
        times.open.push_back(open);
        times.serve.push_back(serve);
        times.serveOnTwo.push_back(serveOnTwo);
        times.cat.push_back(cat.seconds);
    }
    return true;
}

bool PlayEvaluation(const CoreBenchSettings& settings, const BenchDataFolder& folder, const std::string& measurement,
                    EvaluationTimes& times)
{
    const std::string log = folder.Path("evaluation.log");
    pb::ResponseMeasurementInfo info;
    realcore::CoreLauncher core(settings.core, "/eval", {"/appdata_path:" + folder.Root()}, folder.CoreEnvironment(),
                                log);
    GuiLink link;
    CoreOperator gui(link);
    GuiLink secondLink;
    CoreOperator secondGui(secondLink);
    const bool played = link.Connect(core.GuiAddress(), kWaitSeconds) && gui.WaitFor("HWStandby", kWaitSeconds) &&
                        secondLink.Connect(core.GuiAddress(), kWaitSeconds) &&
                        secondGui.WaitFor("HWStandby", kWaitSeconds) &&
                        TimeRounds(settings, gui, secondGui, measurement, times) &&
                        TimePagedServing(settings, gui, core.Pid(), times) &&
                        TimePacedServing(settings, gui, core.Pid(), times.pacedOnOfferedPages) &&
                        AskMeasurementInfo(gui, info) && AskLargeReplies(gui, core.Pid(), times);
    return gui.EndCore(core, played, "the evaluation failed", log, kWaitSeconds);
}

}  // namespace

bool ReportEvaluation(const CoreBenchSettings& settings)
{
    BenchDataFolder folder(settings.shippedFolder);
    RecordedMeasurements recorded;
    if (!RecordMeasurements(settings, folder, recorded))
        return false;
    const int64_t steps = StoredSteps(recorded.longMeasurement);
    EvaluationTimes times;
    times.pacedOnOfferedPages.pages = "huge pages as offered";
    if (!PlayEvaluation(settings, folder, recorded.longMeasurement, times) ||
        !PlayPacedWithoutHugePages(settings, folder, recorded.longMeasurement, times.pacedOnSmallPages))
        return false;
    ReportTimeRatio("evaluation: open of a " + std::to_string(steps) + "-step measurement", Median(times.open),
                    "TVK-Core /help", Median(times.help), kOpenTargetRatio);
    ReportTimeRatio("evaluation: " + std::to_string(times.servedSignals) + " one-value signals over all " +
                        std::to_string(steps) + " steps",
                    Median(times.serve), "cat of the measurement's files", Median(times.cat), kServeTargetRatio);
    ReportTimeRatio("evaluation: the same signals served on two connections at once", Median(times.serveOnTwo),
                    "the signals on one connection", Median(times.serve), kTwoConnectionsTargetRatio);
    const PagedServingCost& whole = times.lastPagedWhole;
    ReportTimeRatio("evaluation: every signal over all " + std::to_string(steps) + " steps in whole ranges (" +
                        std::to_string(whole.replies) + " replies of up to " +
                        std::to_string(whole.largestReplyBytes / 1000000) + " MB), the core's processor time per pass",
                    Median(times.pagedWhole), "the same steps in replies under 0.5 MB", Median(times.pagedSmall),
                    kPagedTargetRatio);
    ReportPerUnit("evaluation: the core's page faults per pass in whole ranges", Median(times.pagedWholeFaults),
                  "page faults", static_cast<double>(whole.replyBytes) / 1e6, "MB served", kPagedFaultsPerMbTarget);
    ReportNote(std::to_string(static_cast<long long>(Median(times.pagedSmallFaults))) + " page faults in " +
               std::to_string(times.lastPagedSmall.replies) + " small replies; " +
               std::to_string(whole.replyBytes / 1000000) + " MB and " + std::to_string(whole.values) +
               " values served per pass");
    ReportPacedServing(settings, times.pacedOnOfferedPages);
    ReportPacedServing(settings, times.pacedOnSmallPages);
    ReportMemory("evaluation: resident memory after " + std::to_string(kLargeReplies) + " more replies of " +
                     std::to_string(times.largestReplyBytes / 1000000) + " MB",
                 times.afterLargeReplies.mb, "the core after the first", times.beforeLargeReplies.mb,
                 kLargeRepliesTargetMb);
    ReportNote("each read once the GUI had been idle for " + std::to_string(CGuiIdleness::kIdleAfterMs / 1000) +
               " s: " + HowRead("after the first", times.beforeLargeReplies) + ", " +
               HowRead("after the others", times.afterLargeReplies));
    ReportNote("one request a signal, every answer checked to hold all its steps; medians of " +
               std::to_string(settings.runs) +
               " rounds of /help, open, signals on one and on two connections and cat, after a warm-up round; of " +
               std::to_string(settings.runs) + " pairs of passes, after a warm-up pair");
    return true;
}
