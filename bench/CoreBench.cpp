// The measurement core as the operator meets it, measured from outside: the core binary started on a fresh
// copy of the shipped data folder (every device simulated) with a GUI address of its own.
//   - start-up: seconds from the start of the process to its first answer on the GUI link (target 0.3 s on
//     a quiet machine) and its resident memory then;
//   - measuring: resident memory while a measurement runs (target for both under 120 MB);
//   - batch processing: wall seconds of "/proc" over the short measurement just made (target 0.3 s).
// Usage: tvk_bench_core [--core <TVK-Core binary>] [--seconds <measuring time>]. A bounded run of a few
// seconds; built with the project, run by hand, never by CI.
#include "GuiLink.h"
#include "ResidentMemory.h"
#include "support/CoreLauncher.h"

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kCommandQuit = 0;
constexpr uint16_t kRequestStatus = 1000;
constexpr uint16_t kResponseStatus = 1001;
constexpr uint16_t kCommandHwUp = 1010;
constexpr uint16_t kCommandStartMeasurement = 1012;
constexpr uint16_t kCommandStopMeasurement = 1016;
constexpr double kStateWaitSeconds = 60.0;

struct Options {
    std::string core = TVK_CORE_BINARY;
    double seconds = 5.0;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--core")
            options.core = argv[i + 1];
        else if (name == "--seconds")
            options.seconds = std::atof(argv[i + 1]);
    }
    return options;
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double SecondsSince(int64_t startNs)
{
    return static_cast<double>(NowNs() - startNs) / 1e9;
}

// The core's exit status, or -1 when it had to be killed after the time limit.
int WaitOrKill(realcore::CoreLauncher& core, double seconds)
{
    const int status = core.WaitForExit(static_cast<int>(seconds * 1000));
    if (status != realcore::CoreLauncher::kNotEnded)
        return status;
    core.Kill();
    core.WaitForExit(static_cast<int>(kStateWaitSeconds * 1000));
    return -1;
}

// The state field that a ResponseStatus carries ("HWUp", "Measuring", ...).
std::string StateOf(const std::string& payload)
{
    zav::protobuf::ResponseStatus status;
    if (!status.ParsePartialFromString(payload))
        return "unreadable";
    const auto* reflection = status.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    reflection->ListFields(status, &fields);
    for (const auto* field : fields)
        if (field->name().rfind("coreState", 0) == 0)
            return field->name().substr(9);
    return "unknown";
}

class Operator {
public:
    explicit Operator(GuiLink& link) : m_link(link) {}
    std::string State()
    {
        uint16_t code = 0;
        std::string answer;
        if (!m_link.Exchange(kRequestStatus, zav::protobuf::RequestStatus(), code, answer) || code != kResponseStatus)
            return "no answer";
        return StateOf(answer);
    }
    bool WaitFor(const std::string& wanted)
    {
        const int64_t start = NowNs();
        while (SecondsSince(start) < kStateWaitSeconds) {
            if (State() == wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::fprintf(stderr, "core bench: the core did not reach %s\n", wanted.c_str());
        return false;
    }
    void Command(uint16_t code, const google::protobuf::MessageLite& message)
    {
        uint16_t answerCode = 0;
        std::string answer;
        m_link.Exchange(code, message, answerCode, answer);
    }

private:
    GuiLink& m_link;
};

zav::protobuf::CommandStartMeasurement StartCommand()
{
    zav::protobuf::CommandStartMeasurement start;
    start.mutable_userinfo()->set_name("Bench");
    start.mutable_userinfo()->set_note("Simulated run");
    start.mutable_userinfo()->set_kilometrage(1);
    start.mutable_userinfo()->set_orientation(1);
    start.mutable_userinfo()->set_startkm(0.0);
    start.set_measurementmode(zav::protobuf::continuous);
    return start;
}

void Report(const char* what, double value, const char* unit, double target)
{
    std::printf("%-44s %8.3f %-3s (target < %g %s)%s\n", what, value, unit, target, unit,
                value < target ? "" : "  ABOVE TARGET");
}

std::string NewestMeasurement(const std::string& dataFolder)
{
    std::vector<std::string> names;
    Poco::File(dataFolder + "/data").list(names);
    std::string newest;
    for (const std::string& name : names)
        if (Poco::File(dataFolder + "/data/" + name).isDirectory())
            newest = std::max(newest, name);
    return newest.empty() ? std::string() : dataFolder + "/data/" + newest;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    const std::string folder = Poco::TemporaryFile::tempName() + "-tvk-bench";
    Poco::File(TVK_SHIPPED_DATA).copyTo(folder);

    int status = 0;
    {
        const int64_t start = NowNs();
        realcore::CoreLauncher core(options.core, "/meas", {"/appdata_path:" + folder}, {},
                                    folder + "/bench-core.log");
        GuiLink link;
        Operator gui(link);
        const bool answered = link.Connect(core.GuiAddress(), kStateWaitSeconds) && gui.State() != "no answer";
        const double startSeconds = SecondsSince(start);
        std::printf("core bench: %s on %s, GUI %s\n", options.core.c_str(), folder.c_str(),
                    core.GuiAddress().host().toString().c_str());
        if (!answered) {
            std::fprintf(stderr, "core bench: the core never answered (log %s/bench-core.log)\n", folder.c_str());
            return 1;
        }
        Report("start to first GUI answer", startSeconds, "s", 0.3);
        Report("resident memory at the first answer", ResidentMb(core.Pid()), "MB", 120);
        if (!gui.WaitFor("HWStandby"))
            return 1;
        Report("resident memory in HWStandby", ResidentMb(core.Pid()), "MB", 120);
        gui.Command(kCommandHwUp, zav::protobuf::CommandHWUp());
        if (!gui.WaitFor("HWUp"))
            return 1;
        gui.Command(kCommandStartMeasurement, StartCommand());
        if (!gui.WaitFor("Measuring"))
            return 1;
        double measuringMb = 0.0;
        const int64_t measuring = NowNs();
        while (SecondsSince(measuring) < options.seconds) {
            measuringMb = std::max(measuringMb, ResidentMb(core.Pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Report("resident memory while measuring (largest)", measuringMb, "MB", 120);
        gui.Command(kCommandStopMeasurement, zav::protobuf::CommandStopMeasurement());
        if (!gui.WaitFor("HWUp"))
            return 1;
        Report("peak resident memory of the run", PeakResidentMb(core.Pid()), "MB", 120);
        gui.Command(kCommandQuit, zav::protobuf::CommandQuit());
        status = WaitOrKill(core, kStateWaitSeconds);
    }
    const std::string measurement = NewestMeasurement(folder);
    if (status != 0 || measurement.empty()) {
        std::fprintf(stderr, "core bench: the measuring core ended with %d, measurement '%s'\n", status,
                     measurement.c_str());
        return 1;
    }
    const int64_t start = NowNs();
    realcore::CoreLauncher batch(options.core, "/proc", {"/input:" + measurement, "/appdata_path:" + folder}, {},
                                 folder + "/bench-batch.log");
    const int batchStatus = WaitOrKill(batch, kStateWaitSeconds);
    Report("batch processing of the measurement (wall)", SecondsSince(start), "s", 0.3);
    if (batchStatus != 0)
        std::fprintf(stderr, "core bench: the batch processor ended with %d\n", batchStatus);
    Poco::File(folder).remove(true);
    return batchStatus == 0 ? 0 : 1;
}
