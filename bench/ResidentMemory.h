// A process's resident memory as the kernel counts it (/proc/<pid>/status), in MB.
#pragma once

#include <sys/types.h>

// Resident memory now (VmRSS); -1 when the process is gone.
double ResidentMb(pid_t pid);
// The largest resident memory so far (VmHWM); -1 when the process is gone.
double PeakResidentMb(pid_t pid);
