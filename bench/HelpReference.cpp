/*
 * Times the core's /help run, the yardstick for other figures. The three public functions go
 * through RunHelp, which accepts a run only by its exit code: two hand back a single run, the
 * third takes medians over several.
 */
#include "CoreFigures.h"
#include "FigureReport.h"
#include "Median.h"
#include "TimedProcess.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kHelpExitCode = 66;
constexpr double kHelpTimeLimitSeconds = 60.0;

// One run of /help; false, saying so, when it did not end with the exit code of /help.
bool RunHelp(const CoreBenchSettings& settings, ProcessRun& help)
{
    help = RunTimed({settings.core, "/help"}, {}, "/dev/null", kHelpTimeLimitSeconds);
    if (help.exitCode == kHelpExitCode)
        return true;
    std::fprintf(stderr, "core bench: %s /help ended with %d, not %d\n", settings.core.c_str(), help.exitCode,
                 kHelpExitCode);
    return false;
}

}  // namespace

double HelpSeconds(const CoreBenchSettings& settings)
{
    // A failed run gives -1, which no real duration can be, so callers must check the sign before
    // using the value.
    ProcessRun help;
    return RunHelp(settings, help) ? help.seconds : -1.0;
}

bool TimeHelp(const CoreBenchSettings& settings, ProcessRun& help)
{
    return RunHelp(settings, help);
}

bool MeasureHelpReference(const CoreBenchSettings& settings, HelpReference& reference)
{
    std::vector<double> seconds;
    std::vector<double> peaks;
    // Counts from 0 through settings.runs, one start more than is kept: with runs at 5, six starts
    // give five samples.
    for (int run = 0; run <= settings.runs; ++run) {
        ProcessRun help;
        if (!RunHelp(settings, help))
            return false;
        if (run == 0)
            continue;  // the warm-up run, which may still read the program from disk
        seconds.push_back(help.seconds);
        peaks.push_back(help.peakResidentMb);
    }
    // The medians are taken separately, so time and memory may come from different runs.
    reference.seconds = Median(seconds);
    reference.peakResidentMb = Median(peaks);
    std::printf("reference TVK-Core /help: %s, peak resident memory %.1f MB (median of %d runs)\n",
                SecondsText(reference.seconds).c_str(), reference.peakResidentMb, settings.runs);
    return true;
}
