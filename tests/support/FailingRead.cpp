// A disk that fails one read of a stored file, as a bad sector or a network share that drops out for a moment
// does. Preloaded into a core (LD_PRELOAD), it counts the read() calls on files named TVK_TEST_FAIL_READ_OF (the
// name alone, in whatever folder; a shell pattern such as "TVK_*" takes a name the test cannot know beforehand, a
// run's folder named after its start) made while a file of the path TVK_TEST_FAIL_READ_WHILE exists, and makes the
// call numbered TVK_TEST_FAIL_READ_AT (from 1; the first when unset) fail without reading. With
// TVK_TEST_FAIL_READ_AS=short that call comes back short instead, as a faulty disk or share can give it: it
// reads what was asked for but gives only the first half, and the bytes after it are lost to the reader. With
// TVK_TEST_FAIL_READ_AS=open the opens of the file for reading are counted in place of its reads, and the chosen
// open fails, nothing opened: a share that drops out, a process out of descriptors, a file whose permissions a
// user changed, or a file removed between a look at it (stat) and its open, which then fails with ENOENT. With
// TVK_TEST_FAIL_READ_AS=stat the looks at an entry of the name (stat, lstat, fstatat) are counted in their place,
// and the chosen look fails: a name whose entry cannot be examined. A call fails with the error
// TVK_TEST_FAIL_READ_ERROR names (EIO, EACCES, EMFILE, ENFILE or ENOENT; EIO when unset). Opens and reads do not
// look (a failing open leaves the file's stat as it is). Every other call passes untouched, the ones after the
// failed one too.
#include "DescriptorPath.h"
#include "OpenCallHooks.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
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

bool IsChosenName(const char* path)
{
    const char* name = std::getenv("TVK_TEST_FAIL_READ_OF");
    if (path == nullptr || name == nullptr || *name == '\0')
        return false;
    const char* slash = std::strrchr(path, '/');
    return ::fnmatch(name, slash != nullptr ? slash + 1 : path, 0) == 0;
}

// The open file's name, as the kernel gives its path, is the chosen one.
bool IsOfChosenFile(int descriptor)
{
    char path[4096];
    return descriptor > 2 && PathOfDescriptor(descriptor, path, sizeof path) && IsChosenName(path);
}

bool FailsAs(const char* failure)
{
    const char* chosen = std::getenv("TVK_TEST_FAIL_READ_AS");
    return chosen != nullptr && std::strcmp(chosen, failure) == 0;
}

int ChosenError()
{
    const char* chosen = std::getenv("TVK_TEST_FAIL_READ_ERROR");
    const struct {
        const char* name;
        int error;
    } errors[] = {{"EACCES", EACCES}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"ENOENT", ENOENT}};
    for (const auto& known : errors)
        if (chosen != nullptr && std::strcmp(chosen, known.name) == 0)
            return known.error;
    return EIO;
}

// Counts a call of the chosen file: whether it is the chosen one.
bool IsChosenCall(std::atomic<long>& calls)
{
    const char* failAt = std::getenv("TVK_TEST_FAIL_READ_AT");
    const long chosen = failAt != nullptr && *failAt != '\0' ? std::atol(failAt) : 1;
    return ++calls == chosen;
}

bool ReadFailsNow(int descriptor)
{
    static std::atomic<long> calls{0};
    return !FailsAs("open") && !FailsAs("stat") && IsOfChosenFile(descriptor) && IsSwitchedOn() &&
           IsChosenCall(calls);
}

// The error the open fails with, or 0: only the opens that read count, never one that writes or lists a folder.
int OpenFailure(const char* path, int flags)
{
    static std::atomic<long> calls{0};
    const bool reads = (flags & O_ACCMODE) == O_RDONLY && (flags & O_DIRECTORY) == 0;
    if (!FailsAs("open") || !reads || !IsChosenName(path) || !IsSwitchedOn() || !IsChosenCall(calls))
        return 0;
    return ChosenError();
}

// The error the look at the path fails with, or 0.
int LookFailure(const char* path)
{
    static std::atomic<long> calls{0};
    if (!FailsAs("stat") || !IsChosenName(path) || !IsSwitchedOn() || !IsChosenCall(calls))
        return 0;
    return ChosenError();
}

}  // namespace

// The looks, each failing when its path is the chosen one, else going on as asked.
#define TVK_FAILING_LOOK(name, Status)                                                                         \
    extern "C" int name(const char* path, struct Status* info)                                                 \
    {                                                                                                          \
        static const auto next = reinterpret_cast<int (*)(const char*, struct Status*)>(::dlsym(RTLD_NEXT, #name)); \
        if (const int error = LookFailure(path)) {                                                             \
            errno = error;                                                                                     \
            return -1;                                                                                         \
        }                                                                                                      \
        return next(path, info);                                                                               \
    }
#define TVK_FAILING_LOOK_AT(name, Status)                                                                      \
    extern "C" int name(int folder, const char* path, struct Status* info, int flags)                         \
    {                                                                                                          \
        static const auto next =                                                                               \
            reinterpret_cast<int (*)(int, const char*, struct Status*, int)>(::dlsym(RTLD_NEXT, #name));        \
        if (const int error = LookFailure(path)) {                                                             \
            errno = error;                                                                                     \
            return -1;                                                                                         \
        }                                                                                                      \
        return next(folder, path, info, flags);                                                                \
    }

TVK_FAILING_LOOK(stat, stat)
TVK_FAILING_LOOK(stat64, stat64)
TVK_FAILING_LOOK(lstat, stat)
TVK_FAILING_LOOK(lstat64, stat64)
TVK_FAILING_LOOK_AT(fstatat, stat)
TVK_FAILING_LOOK_AT(fstatat64, stat64)

extern "C" ssize_t read(int descriptor, void* bytes, size_t count)
{
    static const auto next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    if (ReadFailsNow(descriptor)) {
        if (FailsAs("short")) {
            const ssize_t read = next(descriptor, bytes, count);
            return read > 0 ? read / 2 : read;
        }
        errno = ChosenError();
        return -1;
    }
    return next(descriptor, bytes, count);
}

TVK_FAIL_OPEN_CALLS(OpenFailure)
