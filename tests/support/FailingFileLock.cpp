// A file system that refuses to lock a file, as a network share without a lock service does ("No locks
// available") or one that knows no locks at all ("Operation not supported"), or one that fails otherwise.
// Preloaded into a core (LD_PRELOAD), it answers every flock() that asks for a lock on the file whose path is
// TVK_TEST_FLOCK_FAILS_ON with -1 and the error number TVK_TEST_FLOCK_ERRNO. Other files, and letting go of a
// lock, pass untouched.
#include "DescriptorPath.h"

#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using FlockFunction = int (*)(int, int);

bool IsRefusedFile(int descriptor)
{
    const char* refused = std::getenv("TVK_TEST_FLOCK_FAILS_ON");
    if (refused == nullptr || *refused == '\0')
        return false;
    char path[4096];
    if (!PathOfDescriptor(descriptor, path, sizeof path))
        return false;
    return std::strcmp(path, refused) == 0;
}

}  // namespace

extern "C" int flock(int descriptor, int operation)
{
    static const auto next = reinterpret_cast<FlockFunction>(::dlsym(RTLD_NEXT, "flock"));
    const char* error = std::getenv("TVK_TEST_FLOCK_ERRNO");
    if ((operation & LOCK_UN) == 0 && error != nullptr && IsRefusedFile(descriptor)) {
        errno = std::atoi(error);
        return -1;
    }
    return next(descriptor, operation);
}
