// A process's resident memory as the kernel counts it (/proc/<pid>/status), in MB.
#pragma once

#include <chrono>
#include <sys/types.h>

// Resident memory now (VmRSS); -1 when the process is gone.
double ResidentMb(pid_t pid);
// The largest resident memory so far (VmHWM); -1 when the process is gone.
double PeakResidentMb(pid_t pid);
// Resident memory once it has fallen a megabyte or more below heldMb and stopped falling; when it has not
// fallen by the deadline, what it is then (fell false). A program gives memory back in a few steps (blocks
// freed, then the heap trimmed): the figure is read once two readings a moment apart agree.
struct FallenMemory {
    double mb = -1.0;
    bool fell = false;
};
FallenMemory ResidentMbOnceFallen(pid_t pid, double heldMb, std::chrono::steady_clock::time_point deadline);
