// A data folder on which creating a folder is slow, as on the network share that two trolley PCs store
// their measurements on. Preloaded into a core (LD_PRELOAD), it delays every mkdir of a path that begins
// with TVK_TEST_SLOW_MKDIR_UNDER by TVK_TEST_SLOW_MKDIR_MS milliseconds before the folder is made, so that
// what another process does meanwhile is seen as it would be on such a share. Other paths pass at once.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using MkdirFunction = int (*)(const char*, mode_t);

bool IsSlowPath(const char* path)
{
    const char* under = std::getenv("TVK_TEST_SLOW_MKDIR_UNDER");
    return path != nullptr && under != nullptr && *under != '\0' && std::strncmp(path, under, std::strlen(under)) == 0;
}

void WaitMs(long milliseconds)
{
    struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0) {
    }
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode)
{
    static const auto next = reinterpret_cast<MkdirFunction>(::dlsym(RTLD_NEXT, "mkdir"));
    if (IsSlowPath(path)) {
        const char* delay = std::getenv("TVK_TEST_SLOW_MKDIR_MS");
        WaitMs(delay != nullptr ? std::atol(delay) : 0);
    }
    return next(path, mode);
}
