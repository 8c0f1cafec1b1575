// What some threads of another process have used, read from /proc: the core's work for one request, told
// apart from what its other threads (the data thread, the simulated devices) do meanwhile. The processor
// time comes from schedstat, in nanoseconds (the clock ticks of stat, 10 ms, are coarser than a save); the
// page faults that fresh memory served come from stat, a count that the machine's load does not move.
#pragma once

#include <string>
#include <sys/types.h>

struct ThreadUsage {
    bool read = false;  // false when the process's threads could not be read
    double processorSeconds = 0.0;
    long long pageFaults = 0;
};

// What the threads of process pid whose names begin with namePrefix have used so far (a thread that ended is
// no longer counted).
ThreadUsage ThreadsUsage(pid_t pid, const std::string& namePrefix);
