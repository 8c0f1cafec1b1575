// A disk on which every read and write in a measurement folder is slow, as on a loaded network share, so
// that a replay of a short measurement lasts long enough for an operator's key. Preloaded into a core
// (LD_PRELOAD), it delays every read() and write() of a file whose path begins with TVK_TEST_SLOW_UNDER by
// TVK_TEST_SLOW_MS milliseconds before the bytes move. Other files pass at once.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

void DelayIfSlow(int descriptor)
{
    const char* under = std::getenv("TVK_TEST_SLOW_UNDER");
    if (descriptor <= 2 || under == nullptr || *under == '\0')
        return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    if (std::strncmp(path, under, std::strlen(under)) != 0)
        return;
    const char* delay = std::getenv("TVK_TEST_SLOW_MS");
    const long milliseconds = delay != nullptr ? std::atol(delay) : 0;
    struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0) {
    }
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* bytes, size_t count)
{
    static const auto next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    DelayIfSlow(descriptor);
    return next(descriptor, bytes, count);
}

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count)
{
    static const auto next = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    DelayIfSlow(descriptor);
    return next(descriptor, bytes, count);
}
