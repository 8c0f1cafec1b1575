// A thread of the core held between two of its steps for as long as a test acts. Preloaded into a core
// (LD_PRELOAD), it holds the thread named TVK_TEST_HOLD_THREAD at its first sleep once a file of the path
// TVK_TEST_HOLD_WHILE exists, until that file is removed, and creates TVK_TEST_HOLD_MARK as the hold begins, so
// that the test knows the moment. The data thread sleeps between the passes that found nothing to do: held there,
// it has not yet seen whatever the system was asked meanwhile. Every other sleep passes as it is.
//
// With TVK_TEST_IDLE_THREAD and TVK_TEST_IDLE_MARK, that other thread's second sleep once the hold has begun
// creates TVK_TEST_IDLE_MARK: the pass between its two sleeps began after the hold and found nothing to do, so
// that thread has read everything the held one gave before the hold (the data thread, the card's thread held).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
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

bool IsThreadNamedBy(const char* variable)
{
    const char* thread = std::getenv(variable);
    char name[16] = {};
    return thread != nullptr && ::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && std::strcmp(name, thread) == 0;
}

bool IsHeldThread()
{
    return IsThreadNamedBy("TVK_TEST_HOLD_THREAD");
}

bool Exists(const char* variable)
{
    const char* path = std::getenv(variable);
    return path != nullptr && *path != '\0' && ::access(path, F_OK) == 0;
}

void CreateFileNamedBy(const char* variable)
{
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0')
        return;
    const int created = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (created >= 0)
        ::close(created);
}

bool IsHolding()
{
    return Exists("TVK_TEST_HOLD_WHILE");
}

// The idle thread's sleeps counted from the hold's mark on: the second one marks a whole pass after the hold.
void NoteIdleSleep()
{
    static std::atomic<int> sleepsSinceTheHold{0};
    if (!IsThreadNamedBy("TVK_TEST_IDLE_THREAD") || !Exists("TVK_TEST_HOLD_MARK"))
        return;
    if (++sleepsSinceTheHold == 2)
        CreateFileNamedBy("TVK_TEST_IDLE_MARK");
}

void HoldWhileAsked()
{
    NoteIdleSleep();
    if (!IsHeldThread() || !IsHolding())
        return;
    CreateFileNamedBy("TVK_TEST_HOLD_MARK");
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
