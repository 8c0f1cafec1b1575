// The path an open descriptor stands for, as the kernel names it in /proc/self/fd, for the preloaded libraries
// that pick the calls of one file or folder. Written with the C library alone: a preload runs inside calls of
// the core that may not allocate.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>

// Fills path (of size bytes) with the descriptor's path; false when the kernel names none.
inline bool PathOfDescriptor(int descriptor, char* path, size_t size)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = ::readlink(link, path, size - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return true;
}
