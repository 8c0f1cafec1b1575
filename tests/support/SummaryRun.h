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

}  // namespace realcore
