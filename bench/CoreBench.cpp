// The measurement core as the operator meets it, measured from outside: the real TVK-Core binary on fresh
// copies of the shipped data folder (every device simulated). Each figure is printed as a ratio against a
// reference measured in the same run, with its target beside it:
//   - start to the first GUI answer, against TVK-Core /help;
//   - resident memory at start, after HW up and after 1 (and 5) minutes of measuring, in MB, beside the
//     peak of TVK-Core /help;
//   - batch processing of a 27-step measurement against TVK-Core /help, and of each further 1000 steps in
//     processor time against gzip -1 of the measurement's files;
//   - the evaluation core's open of the long measurement against TVK-Core /help, its one-value signals
//     over the whole measurement against cat of the measurement's files, and the same signals served on two
//     connections at once against their serve on one; every signal of it over all its steps in whole ranges
//     (replies of up to 20 MB), in the core's processor time, against the same steps in replies under 0.5 MB;
//     the same pass with a pause of a few seconds between replies against it back to back, in the processor
//     time per reply over 1 MB and in page faults, with huge pages as the system offers them and without;
//   - a calibration save of cfg_zav.xml against TVK-Core /help, in wall time and in the processor time of
//     the core's thread that serves it;
//   - the data thread's step time while two GUIs read the whole live ring at full speed, against no GUI
//     reading, in the same run.
// A figure above its target is marked, never an error: the exit code says only whether the core played
// its part. A run takes some fifteen minutes (nineteen with --five-minutes); see the README.
#include "CoreFigures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Options {
    CoreBenchSettings settings;
    std::string figures = "start,memory,batch,evaluation,calibration,live";
    bool valid = true;
};

void PrintUsage()
{
    std::fprintf(stderr,
                 "usage: tvk_bench_core [--core <TVK-Core binary>] [--runs <n>] [--figures start,memory,batch,evaluation,calibration,live]\n"
                 "                      [--five-minutes] [--short-steps <n>] [--long-steps <n>] [--pause-seconds <s>]\n");
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    options.settings.core = TVK_CORE_BINARY;
    options.settings.shippedFolder = TVK_SHIPPED_DATA;
    for (int i = 1; i < argc && options.valid; ++i) {
        const std::string name = argv[i];
        const bool hasValue = i + 1 < argc;
        if (name == "--five-minutes")
            options.settings.fiveMinutes = true;
        else if (name == "--core" && hasValue)
            options.settings.core = argv[++i];
        else if (name == "--runs" && hasValue)
            options.settings.runs = std::max(1, std::atoi(argv[++i]));
        else if (name == "--figures" && hasValue)
            options.figures = argv[++i];
        else if (name == "--short-steps" && hasValue)
            options.settings.shortSteps = std::atoll(argv[++i]);
        else if (name == "--long-steps" && hasValue)
            options.settings.longSteps = std::atoll(argv[++i]);
        else if (name == "--pause-seconds" && hasValue)
            options.settings.pauseSeconds = std::max(0.0, std::atof(argv[++i]));
        else
            options.valid = false;
    }
    return options;
}

bool Wanted(const Options& options, const std::string& figure)
{
    return ("," + options.figures + ",").find("," + figure + ",") != std::string::npos;
}

// The machine's load when the run starts: figures of a busy machine are read with it in mind.
std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    if (!options.valid) {
        PrintUsage();
        return 2;
    }
    const CoreBenchSettings& settings = options.settings;
    std::printf("core bench: %s, load average %s\n", settings.core.c_str(), LoadAverage().c_str());
    HelpReference reference;
    if (!MeasureHelpReference(settings, reference))
        return 1;
    // A part that fails says why and the others still run: their figures do not depend on it.
    bool played = true;
    if (Wanted(options, "start"))
        played = ReportStartToFirstAnswer(settings) && played;
    if (Wanted(options, "memory"))
        played = ReportResidentMemory(settings, reference) && played;
    if (Wanted(options, "batch"))
        played = ReportBatchProcessing(settings) && played;
    if (Wanted(options, "evaluation"))
        played = ReportEvaluation(settings) && played;
    if (Wanted(options, "calibration"))
        played = ReportCalibrationSave(settings) && played;
    if (Wanted(options, "live"))
        played = ReportLiveReading(settings) && played;
    // The load the run met is between the two: a machine's load moves over minutes.
    std::printf("core bench: load average at the end %s\n", LoadAverage().c_str());
    return played ? 0 : 1;
}
