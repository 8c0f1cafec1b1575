// A thread of the core held between two of its steps for as long as a test acts. Preloaded into a core
// (LD_PRELOAD), it holds the thread named TVK_TEST_HOLD_THREAD at its first sleep once a file of the path
// TVK_TEST_HOLD_WHILE exists, until that file is removed, and creates TVK_TEST_HOLD_MARK as the hold begins, so
// that the test knows the moment. The data thread sleeps between the passes that found nothing to do: held there,
// it has not yet seen whatever the system was asked meanwhile. Every other sleep passes as it is.
//
// With TVK_TEST_IDLE_THREAD and TVK_TEST_IDLE_MARK, that other thread's second sleep once the hold has begun
// creates TVK_TEST_IDLE_MARK: the pass between its two sleeps began after the hold and found nothing to do, so
// that thread has read everything the held one gave before the hold (the data thread, the card's thread held).
// TVK_TEST_IDLE_SLEEPS n creates the mark at its n-th sleep instead: the simulated card sleeps once a sample, so
// the mark tells that it has taken n samples since, however slowly a loaded machine lets it run.
//
// TVK_TEST_HOLD_AT "yield" takes the hold at the thread's yields instead of its sleeps: a data or device thread
// yields once after each state change it acknowledges and sleeps only in its passes, so a file holding 2, made
// while the core is idle, holds the card's thread right after it acknowledged a run's Measure and before it took
// the run's first sample.
//
// A file that holds a number n holds the thread at its n-th sleep once the file exists instead of its first: the
// data thread's passes between them began after the file was made, and read what the card gave by then.
//
// The same variables ending in "_2" name a second hold, of another thread, alongside the first.
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using NanosleepFunction = int (*)(const struct timespec*, struct timespec*);
using ClockNanosleepFunction = int (*)(clockid_t, int, const struct timespec*, struct timespec*);
using SchedYieldFunction = int (*)();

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

// Where a hold is taken: at the thread's sleeps, or at its yields.
enum class HeldAt { Sleep, Yield };

HeldAt HeldAtNamedBy(const char* variable)
{
    const char* place = std::getenv(variable);
    return place != nullptr && std::strcmp(place, "yield") == 0 ? HeldAt::Yield : HeldAt::Sleep;
}

// One hold: the thread it holds, the file whose existence holds it, the mark of its beginning and whether it is taken
// at sleeps or yields, each named by an environment variable; a second hold uses the same names ending in "_2", so
// that a test can hold two threads.
struct Hold {
    const char* thread;
    const char* holdingFile;
    const char* mark;
    const char* heldAt;
    // The held thread's sleeps (or yields) counted from the moment the file exists; each hold counts anew.
    int sleepsWhileAsked = 0;
    int holdAt = 1;
};

Hold g_holds[] = {{"TVK_TEST_HOLD_THREAD", "TVK_TEST_HOLD_WHILE", "TVK_TEST_HOLD_MARK", "TVK_TEST_HOLD_AT"},
                  {"TVK_TEST_HOLD_THREAD_2", "TVK_TEST_HOLD_WHILE_2", "TVK_TEST_HOLD_MARK_2", "TVK_TEST_HOLD_AT_2"}};

// The idle thread's sleep that creates its mark: the second unless TVK_TEST_IDLE_SLEEPS names another.
int IdleSleepToMark()
{
    const char* sleeps = std::getenv("TVK_TEST_IDLE_SLEEPS");
    const int sleep = sleeps != nullptr ? std::atoi(sleeps) : 0;
    return sleep > 0 ? sleep : 2;
}

// The idle thread's sleeps counted from the first hold's mark on: the second one marks a whole pass after the hold.
void NoteIdleSleep()
{
    static std::atomic<int> sleepsSinceTheHold{0};
    static const int sleepToMark = IdleSleepToMark();
    if (!IsThreadNamedBy("TVK_TEST_IDLE_THREAD") || !Exists("TVK_TEST_HOLD_MARK"))
        return;
    if (++sleepsSinceTheHold == sleepToMark)
        CreateFileNamedBy("TVK_TEST_IDLE_MARK");
}

// The held thread's sleep that the hold waits for, as the hold's file names it: the first unless it holds a greater
// number.
int SleepToHoldAt(const Hold& hold)
{
    const char* path = std::getenv(hold.holdingFile);
    const int file = path != nullptr ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (file < 0)
        return 1;
    char text[16] = {};
    const ssize_t read = ::read(file, text, sizeof text - 1);
    ::close(file);
    const int sleep = read > 0 ? std::atoi(text) : 1;
    return sleep > 0 ? sleep : 1;
}

void HoldWhileAsked(Hold& hold)
{
    // Only the held thread reads and changes its hold's counts.
    if (!IsThreadNamedBy(hold.thread))
        return;
    if (!Exists(hold.holdingFile)) {
        hold.sleepsWhileAsked = 0;
        return;
    }
    if (hold.sleepsWhileAsked == 0)
        hold.holdAt = SleepToHoldAt(hold);
    if (++hold.sleepsWhileAsked < hold.holdAt)
        return;
    hold.sleepsWhileAsked = 0;
    CreateFileNamedBy(hold.mark);
    const struct timespec poll = {0, 1000000L};
    while (Exists(hold.holdingFile))
        NextNanosleep()(&poll, nullptr);
}

// The holds taken at this place: a sleep also counts for the idle thread.
void HoldWhileAsked(HeldAt place)
{
    if (place == HeldAt::Sleep)
        NoteIdleSleep();
    for (Hold& hold : g_holds)
        if (HeldAtNamedBy(hold.heldAt) == place)
            HoldWhileAsked(hold);
}

// Whether any hold is taken at yields: every thread yields often, and a core that holds nothing there pays nothing.
bool AnyHoldAtYields()
{
    static const bool any = [] {
        for (const Hold& hold : g_holds)
            if (HeldAtNamedBy(hold.heldAt) == HeldAt::Yield)
                return true;
        return false;
    }();
    return any;
}

}  // namespace

extern "C" int nanosleep(const struct timespec* duration, struct timespec* remaining)
{
    HoldWhileAsked(HeldAt::Sleep);
    return NextNanosleep()(duration, remaining);
}

extern "C" int sched_yield()
{
    static const auto next = reinterpret_cast<SchedYieldFunction>(::dlsym(RTLD_NEXT, "sched_yield"));
    if (AnyHoldAtYields())
        HoldWhileAsked(HeldAt::Yield);
    return next();
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining)
{
    static const auto next = reinterpret_cast<ClockNanosleepFunction>(::dlsym(RTLD_NEXT, "clock_nanosleep"));
    HoldWhileAsked(HeldAt::Sleep);
    return next(clock, flags, duration, remaining);
}
