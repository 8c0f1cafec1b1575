// Batch processing (/proc) of measurements recorded in the same run by the shipped simulation (its cameras
// see no rail), on the fast simulated trolley so that a measurement of 1000 steps and more is made in well
// under a minute:
//   - the replay of a short measurement (27 steps) against TVK-Core /help, the cost of being a program;
//   - the processor time that each further 1000 steps add (the long replay less the short one, per 1000
//     steps) against gzip -1 compressing the long measurement's files, per 1000 of its steps: work on every
//     stored byte. Processor time, as both spend it, stays the same on a busy machine, where wall times
//     stretch with the load (and cat's, spent in the kernel, by several times); the wall times and cat
//     reading the bytes are printed below it, and the page faults of the further steps: a replay fills
//     its ring of 400 step records of 92,800 bytes with fresh memory, whose faults cost more than the
//     clearing of a step, most of all in a virtual machine. Their count does not move with the load.
#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "FigureReport.h"
#include "MeasurementFiles.h"
#include "MeasurementRecording.h"
#include "Median.h"
#include "TimedProcess.h"

#include <Poco/Path.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kShortTargetRatio = 5.0;
// The further steps measured 2.8x to 4.0x on an 8-processor virtual machine at load averages 0 to 8 (once
// 8.5x in a burst of load), 5.5x to 10.3x while the step ring lay on small pages: a verdict on a real change,
// not on the load.
constexpr double kPerThousandStepsTargetRatio = 8.0;
constexpr double kWaitSeconds = 60.0;
constexpr double kReplayLimitSeconds = 600.0;

// One replay of the measurement by the batch processor; false, saying so, when it did not end with 0.
bool Replay(const CoreBenchSettings& settings, const BenchDataFolder& folder, const std::string& measurement,
            ProcessRun& replay)
{
    const std::string log = folder.Path("batch.log");
    const std::vector<std::string> arguments{settings.core, "/proc", "/input:" + Poco::Path(measurement).getFileName(),
                                             "/appdata_path:" + folder.Root()};
    replay = RunTimed(arguments, folder.CoreEnvironment(), log, kReplayLimitSeconds);
    if (replay.exitCode == 0)
        return true;
    std::fprintf(stderr, "core bench: the batch processor ended with %d on %s (output %s)\n", replay.exitCode,
                 measurement.c_str(), log.c_str());
    return false;
}

// Median wall and processor times of one kind of run.
struct Timing {
    std::vector<double> wall;
    std::vector<double> cpu;
    void Add(double wallSeconds, double cpuSeconds)
    {
        wall.push_back(wallSeconds);
        cpu.push_back(cpuSeconds);
    }
    void Add(const ProcessRun& run) { Add(run.seconds, run.cpuSeconds); }
    double Wall() const { return Median(wall); }
    double Cpu() const { return Median(cpu); }
};

struct BatchTimes {
    std::vector<double> help;
    Timing shortReplay;
    Timing longReplay;
    // The long replay less the short one of the same round: the pair met the same load.
    Timing furtherSteps;
    std::vector<double> furtherPageFaults;
    Timing cat;
    Timing compression;
};

// Each round runs /help, both replays, cat and gzip in turn, so that a machine whose load changes meets every
// figure and its reference alike. The first round only warms up.
bool TimeRounds(const CoreBenchSettings& settings, const BenchDataFolder& folder, const RecordedMeasurements& recorded,
                const std::vector<std::string>& longFiles, BatchTimes& times)
{
    for (int run = 0; run <= settings.runs; ++run) {
        const double help = HelpSeconds(settings);
        ProcessRun shortReplay, longReplay, cat, compression;
        if (help < 0.0 || !Replay(settings, folder, recorded.shortMeasurement, shortReplay) ||
            !Replay(settings, folder, recorded.longMeasurement, longReplay) || !CatFiles(longFiles, cat) ||
            !CompressFiles(longFiles, compression))
            return false;
        if (run == 0)
            continue;
        times.help.push_back(help);
        times.shortReplay.Add(shortReplay);
        times.longReplay.Add(longReplay);
        times.furtherSteps.Add(longReplay.seconds - shortReplay.seconds,
                               longReplay.cpuSeconds - shortReplay.cpuSeconds);
        times.furtherPageFaults.push_back(static_cast<double>(longReplay.pageFaults - shortReplay.pageFaults));
        times.cat.Add(cat);
        times.compression.Add(compression);
    }
    return true;
}

}  // namespace

bool ReportBatchProcessing(const CoreBenchSettings& settings)
{
    BenchDataFolder folder(settings.shippedFolder);
    RecordedMeasurements recorded;
    if (!RecordMeasurements(settings, folder, recorded))
        return false;
    const int64_t shortSteps = StoredSteps(recorded.shortMeasurement);
    const int64_t longSteps = StoredSteps(recorded.longMeasurement);
    if (shortSteps <= 0 || longSteps <= shortSteps) {
        std::fprintf(stderr, "core bench: the measurements hold %lld and %lld steps\n",
                     static_cast<long long>(shortSteps), static_cast<long long>(longSteps));
        return false;
    }
    const std::vector<std::string> files = MeasurementFiles(recorded.longMeasurement);
    BatchTimes times;
    if (!TimeRounds(settings, folder, recorded, files, times))
        return false;
    ReportTimeRatio("batch processing of a " + std::to_string(shortSteps) + "-step measurement",
                    times.shortReplay.Wall(), "TVK-Core /help", Median(times.help), kShortTargetRatio);
    const double perFurtherStep = 1000.0 / static_cast<double>(longSteps - shortSteps);
    const double perStep = 1000.0 / static_cast<double>(longSteps);
    ReportTimeRatio("batch processing per 1000 further steps, in processor time",
                    times.furtherSteps.Cpu() * perFurtherStep,
                    "gzip -1 of the measurement's files per 1000 steps", times.compression.Cpu() * perStep,
                    kPerThousandStepsTargetRatio);
    // The wall time of the further steps is the difference of two replays and moves with the machine's load.
    ReportNote("in wall time: " + SecondsText(times.furtherSteps.Wall() * perFurtherStep) + " = " +
               RatioText(times.furtherSteps.Wall() * perFurtherStep, times.cat.Wall() * perStep) +
               " cat's reading of the files (" + SecondsText(times.cat.Wall() * perStep) + ")");
    char faultsNote[96];
    std::snprintf(faultsNote, sizeof faultsNote, "page faults: %.0f per 1000 further steps",
                  Median(times.furtherPageFaults) * perFurtherStep);
    ReportNote(faultsNote);
    ReportNote("replays of " + std::to_string(shortSteps) + " and " + std::to_string(longSteps) +
               " steps: " + SecondsText(times.shortReplay.Wall()) + " and " + SecondsText(times.longReplay.Wall()) +
               " (processor " + SecondsText(times.shortReplay.Cpu()) + " and " + SecondsText(times.longReplay.Cpu()) +
               ")");
    char filesNote[128];
    std::snprintf(filesNote, sizeof filesNote, "the long one's %zu files (%.1f MB): ", files.size(),
                  static_cast<double>(TotalBytes(files)) / (1024.0 * 1024.0));
    ReportNote(filesNote + std::string("gzip -1 ") + SecondsText(times.compression.Wall()) + " (processor " +
               SecondsText(times.compression.Cpu()) + "), cat " + SecondsText(times.cat.Wall()) + " (processor " +
               SecondsText(times.cat.Cpu()) + ") a pass");
    ReportNote("medians of " + std::to_string(settings.runs) +
                " rounds of /help, both replays, cat and gzip, after a warm-up round");
    return true;
}
