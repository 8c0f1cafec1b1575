// A disk that fails one read of a stored file, as a bad sector or a network share that drops out for a moment
// does. Preloaded into a core (LD_PRELOAD), it counts the read() calls on files named TVK_TEST_FAIL_READ_OF (the
// name alone, in whatever folder) made while a file of the path TVK_TEST_FAIL_READ_WHILE exists, and makes the
// call numbered TVK_TEST_FAIL_READ_AT (from 1; the first when unset) fail with EIO without reading. With
// TVK_TEST_FAIL_READ_AS=short that call comes back short instead, as a faulty disk or share can give it: it
// reads what was asked for but gives only the first half, and the bytes after it are lost to the reader. Every
// other call passes untouched, the ones after the failed one too.
#include "DescriptorPath.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

bool IsSwitchedOn()
{
    const char* switchPath = std::getenv("TVK_TEST_FAIL_READ_WHILE");
    return switchPath != nullptr && *switchPath != '\0' && ::access(switchPath, F_OK) == 0;
}

// The open file's name, as the kernel gives its path, is the chosen one.
bool IsOfChosenFile(int descriptor)
{
    const char* name = std::getenv("TVK_TEST_FAIL_READ_OF");
    if (descriptor <= 2 || name == nullptr || *name == '\0')
        return false;
    char path[4096];
    if (!PathOfDescriptor(descriptor, path, sizeof path))
        return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

bool ComesBackShort()
{
    const char* failure = std::getenv("TVK_TEST_FAIL_READ_AS");
    return failure != nullptr && std::strcmp(failure, "short") == 0;
}

bool FailsNow(int descriptor)
{
    static std::atomic<long> calls{0};
    if (!IsOfChosenFile(descriptor) || !IsSwitchedOn())
        return false;
    const char* failAt = std::getenv("TVK_TEST_FAIL_READ_AT");
    const long chosen = failAt != nullptr && *failAt != '\0' ? std::atol(failAt) : 1;
    return ++calls == chosen;
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* bytes, size_t count)
{
    static const auto next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    if (FailsNow(descriptor)) {
        if (ComesBackShort()) {
            const ssize_t read = next(descriptor, bytes, count);
            return read > 0 ? read / 2 : read;
        }
        errno = EIO;
        return -1;
    }
    return next(descriptor, bytes, count);
}
