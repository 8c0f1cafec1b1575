/*
 * Keeps the stop signals pending by blocking them in the constructor, lets Take fetch them one at
 * a time, and puts the saved mask and actions back in the destructor. The list kStopSignals drives
 * the blocked set, the saved actions and the restore alike.
 */
#include "StopSignals.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace {

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kStopSignalCount = sizeof(kStopSignals) / sizeof(kStopSignals[0]);

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kStopSignals)
        sigaddset(&set, signalNumber);
    return set;
}

}  // namespace

// actions[i] belongs to kStopSignals[i]. The mask is that of the constructing thread, so the
// object must be destroyed on the same thread.
struct CStopSignals::S_Saved {
    sigset_t mask;
    struct sigaction actions[kStopSignalCount];
};

CStopSignals::CStopSignals() : m_saved(std::make_unique<S_Saved>())
{
    for (int i = 0; i < kStopSignalCount; ++i)
        sigaction(kStopSignals[i], nullptr, &m_saved->actions[i]);
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &m_saved->mask);
}

CStopSignals::~CStopSignals()
{
    // Ignoring a signal drops it where it waits; unblocked first, it would end the process that has just
    // ended its work properly.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signalNumber : kStopSignals)
        sigaction(signalNumber, &ignore, nullptr);
    // The old mask returns while the signals are still ignored, and the old actions last, so a
    // signal arriving in between is dropped too.
    pthread_sigmask(SIG_SETMASK, &m_saved->mask, nullptr);
    for (int i = 0; i < kStopSignalCount; ++i)
        sigaction(kStopSignals[i], &m_saved->actions[i], nullptr);
}

int CStopSignals::Take()
{
    const sigset_t set = StopSignalSet();
    const timespec noWait = {0, 0};
    for (;;) {
        // With a zero timeout sigtimedwait fails with EAGAIN when none is pending, which gives 0;
        // EINTR only means that a handler interrupted the call, so it looks again.
        const int signalNumber = sigtimedwait(&set, nullptr, &noWait);
        if (signalNumber > 0)
            return signalNumber;
        if (errno != EINTR)
            return 0;
    }
}

std::string CStopSignals::Name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signalNumber);
    }
}
