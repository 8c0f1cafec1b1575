// A disk on which every read and write in a measurement folder is slow, as on a loaded network share, so
// that a replay of a short measurement lasts long enough for an operator's key. Preloaded into a core
// (LD_PRELOAD), it delays every read() and write() of a file whose path begins with TVK_TEST_SLOW_UNDER by
// TVK_TEST_SLOW_MS milliseconds before the bytes move. Other files pass at once.
//
// Narrower, for a test that acts while one thread of the core holds the bytes it read: with
// TVK_TEST_SLOW_THREAD only the calls of the thread of that name are delayed, with TVK_TEST_SLOW_AFTER set
// to 1 the delay comes after the bytes moved, and with TVK_TEST_SLOW_MARK the file of that path is created
// as each delay begins, so that the test knows the moment. With TVK_TEST_SLOW_WHILE set to a path, calls are
// delayed only while a file of that path exists, so that a test lets the core's earlier reads pass at once.
#include "DescriptorPath.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

bool IsSetting(const char* name, const char* value)
{
    const char* setting = std::getenv(name);
    return setting != nullptr && std::strcmp(setting, value) == 0;
}

bool IsOfSlowThread()
{
    const char* thread = std::getenv("TVK_TEST_SLOW_THREAD");
    if (thread == nullptr || *thread == '\0')
        return true;
    char name[16] = {};
    return ::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && std::strcmp(name, thread) == 0;
}

bool IsSwitchedOn()
{
    const char* switchPath = std::getenv("TVK_TEST_SLOW_WHILE");
    return switchPath == nullptr || *switchPath == '\0' || ::access(switchPath, F_OK) == 0;
}

bool IsSlow(int descriptor)
{
    const char* under = std::getenv("TVK_TEST_SLOW_UNDER");
    if (descriptor <= 2 || under == nullptr || *under == '\0' || !IsOfSlowThread() || !IsSwitchedOn())
        return false;
    char path[4096];
    if (!PathOfDescriptor(descriptor, path, sizeof path))
        return false;
    return std::strncmp(path, under, std::strlen(under)) == 0;
}

void Delay()
{
    const char* mark = std::getenv("TVK_TEST_SLOW_MARK");
    if (mark != nullptr && *mark != '\0') {
        const int created = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (created >= 0)
            ::close(created);
    }
    const char* delay = std::getenv("TVK_TEST_SLOW_MS");
    const long milliseconds = delay != nullptr ? std::atol(delay) : 0;
    struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0) {
    }
}

// The call, delayed before or after its bytes move as set; the call's errno reaches the caller.
template <typename Move>
ssize_t MoveSlowly(int descriptor, Move move)
{
    const bool slow = IsSlow(descriptor);
    const bool after = IsSetting("TVK_TEST_SLOW_AFTER", "1");
    if (slow && !after)
        Delay();
    const ssize_t moved = move();
    const int error = errno;
    if (slow && after)
        Delay();
    errno = error;
    return moved;
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* bytes, size_t count)
{
    static const auto next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    return MoveSlowly(descriptor, [&] { return next(descriptor, bytes, count); });
}

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count)
{
    static const auto next = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    return MoveSlowly(descriptor, [&] { return next(descriptor, bytes, count); });
}
