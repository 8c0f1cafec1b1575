// A process killed at a chosen moment of its file work, as by a power cut or an operator's kill, without any
// hook in the product. Preloaded into a core (LD_PRELOAD), it counts the calls of rename() and unlink() on
// paths that begin with TVK_TEST_KILL_UNDER, and ends the process with SIGKILL in place of the call numbered
// TVK_TEST_KILL_AT_CALL (from 1), before that call has done anything. Other calls pass untouched.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

using RenameFunction = int (*)(const char*, const char*);
using UnlinkFunction = int (*)(const char*);

bool IsWatchedPath(const char* path)
{
    const char* under = std::getenv("TVK_TEST_KILL_UNDER");
    return path != nullptr && under != nullptr && *under != '\0' && std::strncmp(path, under, std::strlen(under)) == 0;
}

void CountCall(const char* path)
{
    static std::atomic<long> calls{0};
    if (!IsWatchedPath(path))
        return;
    const char* killAt = std::getenv("TVK_TEST_KILL_AT_CALL");
    if (killAt != nullptr && ++calls == std::atol(killAt))
        ::kill(::getpid(), SIGKILL);
}

}  // namespace

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "rename"));
    CountCall(from);
    return next(from, to);
}

extern "C" int unlink(const char* path)
{
    static const auto next = reinterpret_cast<UnlinkFunction>(::dlsym(RTLD_NEXT, "unlink"));
    CountCall(path);
    return next(path);
}
