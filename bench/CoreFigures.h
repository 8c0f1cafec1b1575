// The figures of the core benchmark, each measured against a reference taken in the same run: the real
// TVK-Core binary on fresh copies of the shipped data folder, every device simulated.
#pragma once

#include <cstdint>
#include <string>

struct ProcessRun;

struct CoreBenchSettings {
    std::string core;           // the TVK-Core binary
    std::string shippedFolder;  // the data folder that each part copies fresh (data/default)
    int runs = 5;               // timed runs per figure and reference, after one untimed warm-up run
    bool fiveMinutes = false;   // memory also after 5 minutes of measuring (the step ring long full)
    int64_t shortSteps = 27;    // the short measurement of the batch figures
    int64_t longSteps = 1067;   // the long one, whose extra steps give the cost per 1000 steps
    double pauseSeconds = 3.0;  // between the replies of the evaluation's pass at a person's pace
};

// TVK-Core /help: the program loaded, its options parsed, ended. Its wall time is the reference of the
// start-up and batch times, its peak resident memory the reference of the memory figures.
struct HelpReference {
    double seconds = 0.0;         // median wall time
    double peakResidentMb = 0.0;  // median peak resident memory
};

// The wall time of one run of TVK-Core /help; negative, saying so, when it did not end as /help ends. The
// time figures run it between their own runs, so that a machine whose load changes over the minutes of the
// benchmark meets a figure and its reference alike.
double HelpSeconds(const CoreBenchSettings& settings);
// The same run with its processor time; false, saying so, when it did not end as /help ends.
bool TimeHelp(const CoreBenchSettings& settings, ProcessRun& help);

// Each part prints its figures and returns false, saying why on standard error, when the core did not play
// its part (no answer, a refused command, a failed replay); a figure above its target is not a failure.
bool MeasureHelpReference(const CoreBenchSettings& settings, HelpReference& reference);
bool ReportStartToFirstAnswer(const CoreBenchSettings& settings);
bool ReportResidentMemory(const CoreBenchSettings& settings, const HelpReference& reference);
bool ReportBatchProcessing(const CoreBenchSettings& settings);
bool ReportEvaluation(const CoreBenchSettings& settings);
bool ReportCalibrationSave(const CoreBenchSettings& settings);
bool ReportLiveReading(const CoreBenchSettings& settings);
