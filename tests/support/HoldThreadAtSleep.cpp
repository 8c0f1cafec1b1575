// A thread of the core held between two of its steps for as long as a test acts. Preloaded into a core
// (LD_PRELOAD), it holds the thread named TVK_TEST_HOLD_THREAD at its first sleep once a file of the path
// TVK_TEST_HOLD_WHILE exists, until that file is removed, and creates TVK_TEST_HOLD_MARK as the hold begins, so
// that the test knows the moment. The data thread sleeps between the passes that found nothing to do: held there,
// it has not yet seen whatever the system was asked meanwhile. Every other sleep passes as it is.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using NanosleepFunction = int (*)(const struct timespec*, struct timespec*);
using ClockNanosleepFunction = int (*)(clockid_t, int, const struct timespec*, struct timespec*);

NanosleepFunction NextNanosleep()
{
    static const auto next = reinterpret_cast<NanosleepFunction>(::dlsym(RTLD_NEXT, "nanosleep"));
    return next;
}

bool IsHeldThread()
{
    const char* thread = std::getenv("TVK_TEST_HOLD_THREAD");
    char name[16] = {};
    return thread != nullptr && ::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && std::strcmp(name, thread) == 0;
}

bool IsHolding()
{
    const char* holding = std::getenv("TVK_TEST_HOLD_WHILE");
    return holding != nullptr && *holding != '\0' && ::access(holding, F_OK) == 0;
}

void HoldWhileAsked()
{
    if (!IsHeldThread() || !IsHolding())
        return;
    const char* mark = std::getenv("TVK_TEST_HOLD_MARK");
    if (mark != nullptr && *mark != '\0') {
        const int created = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (created >= 0)
            ::close(created);
    }
    const struct timespec poll = {0, 1000000L};
    while (IsHolding())
        NextNanosleep()(&poll, nullptr);
}

}  // namespace

extern "C" int nanosleep(const struct timespec* duration, struct timespec* remaining)
{
    HoldWhileAsked();
    return NextNanosleep()(duration, remaining);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining)
{
    static const auto next = reinterpret_cast<ClockNanosleepFunction>(::dlsym(RTLD_NEXT, "clock_nanosleep"));
    HoldWhileAsked();
    return next(clock, flags, duration, remaining);
}
