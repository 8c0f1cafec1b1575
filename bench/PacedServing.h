// A GUI that pages through every signal of an opened measurement at a person's pace, a few seconds between a
// reply and its next request, against one that asks back to back: in whole ranges, where camera profiles fill
// replies of up to 20 MB. A connection that keeps the room of its last reply while its GUI works at that pace
// serves both alike; one that gives the room back in a pause fills every large reply on fresh memory, which
// shows in the page faults and, most of all without huge pages, in the processor time of each large reply.
#pragma once

#include "BenchDataFolder.h"
#include "CoreFigures.h"
#include "CoreOperator.h"
#include "PagedServing.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct PacedServingTimes {
    std::string pages;  // which pages the core took, as the figures name it
    std::vector<double> backToBack;             // processor seconds per pass
    std::vector<double> backToBackLargeReply;   // processor seconds per reply over 1 MB
    std::vector<double> backToBackFaults;       // page faults per pass
    PagedServingCost lastBackToBack;
    PagedServingCost paused;
    double restProcessorSeconds = 0.0;          // the core's own over one pause without a request
};

// Back-to-back passes (settings.runs, after a warm-up pass), then one pass with settings.pauseSeconds between
// replies, on a core with the measurement open; false, saying so, when a pass did not serve.
bool TimePacedServing(const CoreBenchSettings& settings, CoreOperator& gui, pid_t core, PacedServingTimes& times);
// The same on an evaluation core of its own that takes no huge pages, the measurement opened on it.
bool PlayPacedWithoutHugePages(const CoreBenchSettings& settings, const BenchDataFolder& folder,
                               const std::string& measurement, PacedServingTimes& times);
void ReportPacedServing(const CoreBenchSettings& settings, const PacedServingTimes& times);
