// A program run to its end as a child process and timed from outside: from just before it is spawned until
// the kernel reports its end, with the largest resident memory it reached. The programs the core benchmark
// compares (TVK-Core /help, the batch processor, cat) are all run this way, so that each figure and its
// reference carry the same start and wait costs.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ProcessRun {
    int exitCode = -1;            // minus the signal number when the process was killed
    double seconds = 0.0;         // wall time from spawn to end
    double cpuSeconds = 0.0;      // processor time, user and system, of all its threads
    double peakResidentMb = 0.0;  // the largest resident memory (VmHWM) the process reached
    long long pageFaults = 0;     // the page faults it met that the memory itself served (fresh pages)
};

// Runs arguments[0] with the given arguments; environment is added to this process's own. Standard output and
// error go to outputPath, standard input is /dev/null. A process still running after timeLimitSeconds is
// killed (its exit code is then -SIGKILL). Throws std::runtime_error when the program cannot be spawned.
ProcessRun RunTimed(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                    const std::string& outputPath, double timeLimitSeconds);
