// Lowers the calling thread's scheduling priority (its nice value), for threads whose delay costs nothing
// but their own answer's time: where the core's threads compete for too few processors, the device and data
// threads, on which a measurement depends, then run first.
#pragma once

#include <string>

// Gives the calling thread at least the nice value (Linux keeps one per thread); a thread already as nice or
// nicer stays as it is, so that a thread lowered once and used again is not lowered further. "" when done,
// else why not. Without privileges a thread cannot take a lowered priority back: lower only threads that
// keep their kind of work.
std::string LowerCurrentThreadPriorityTo(int nice);
