// The summary program (tvk-measurement-summary, built as TVK_SUMMARY_BINARY) run as the run command runs it, on a
// data folder and a measurement, with variables added to its environment (a preloaded library's settings), bounded
// in time: a summary that waits on a FIFO would wait for ever.
#pragma once

#include "CommandOutput.h"
#include "CoreDataFolder.h"

#include <map>
#include <string>

namespace realcore {

// Far more than a summary of a short measurement takes.
constexpr int kSummaryBoundSeconds = 120;

inline CommandOutput RunSummary(const CoreDataFolder& folder, const std::string& measurement,
                                const std::map<std::string, std::string>& environment = {})
{
    std::string variables;
    for (const auto& setting : environment)
        variables += setting.first + "=" + ShellQuoted(setting.second) + " ";
    return RunCommand(variables + "timeout " + std::to_string(kSummaryBoundSeconds) + " " +
                      ShellQuoted(TVK_SUMMARY_BINARY) + " " + ShellQuoted(folder.Root()) + " " +
                      ShellQuoted(measurement));
}

// The events the summary's first line counts ("track ... m (the last step's position), <steps> steps, <n> events");
// -1 where it has no such line.
inline int SummarizedEvents(const std::string& summary)
{
    const std::size_t counted = summary.find(" events\n");
    if (counted == std::string::npos)
        return -1;
    const std::size_t number = summary.rfind(' ', counted - 1);
    return number == std::string::npos ? -1 : std::stoi(summary.substr(number + 1, counted - number - 1));
}

}  // namespace realcore
