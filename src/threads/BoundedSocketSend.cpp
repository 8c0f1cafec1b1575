/*
 * Pushes a block through a socket with non-blocking sends and waits in short poll slices when the
 * socket takes nothing. The stall time restarts with each successful send, so a slow but steady
 * peer may take far longer than the limit in total.
 */
#include "BoundedSocketSend.h"

#include "core/Clock.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace {

// True when the socket may take bytes again; false when the wait ended without that.
bool WaitWritable(int socketDescriptor, int64_t waitMs)
{
    pollfd entry{};
    entry.fd = socketDescriptor;
    entry.events = POLLOUT;
    const int ready = ::poll(&entry, 1, static_cast<int>(waitMs));
    // poll also reports errors and hang-ups, though only POLLOUT was asked for; the next send then
    // returns the error.
    return ready > 0;
}

}  // namespace

ESendOutcome SendBounded(int socketDescriptor, const char* data, std::size_t count, int64_t stallLimitMs,
                         CClock& clock, const std::function<bool()>& abort)
{
    std::size_t sent = 0;
    int64_t lastProgressMs = clock.NowMs();
    while (sent < count) {
        // MSG_NOSIGNAL: a GUI that went away must not end the process with SIGPIPE.
        const ssize_t bytes = ::send(socketDescriptor, data + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (bytes > 0) {
            sent += static_cast<std::size_t>(bytes);
            lastProgressMs = clock.NowMs();
            continue;
        }
        // A full buffer and an interrupted call are no failures: both fall through to the stall
        // check and another try.
        if (bytes < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return ESendOutcome::Failed;
        const int64_t stalledMs = clock.NowMs() - lastProgressMs;
        if (stalledMs >= stallLimitMs)
            return ESendOutcome::Stalled;
        // With a limit of 250 ms and 180 ms already stalled, the wait is min(100, 70) = 70 ms, so
        // the last slice ends at the limit.
        if (WaitWritable(socketDescriptor, std::min<int64_t>(kSendWaitSliceMs, stallLimitMs - stalledMs)))
            continue;
        if (abort && abort())
            return ESendOutcome::Aborted;
    }
    return ESendOutcome::Sent;
}

const char* SendOutcomeText(ESendOutcome outcome)
{
    switch (outcome) {
    case ESendOutcome::Sent:
        return "sent";
    case ESendOutcome::Stalled:
        return "the GUI takes no data";
    case ESendOutcome::Aborted:
        return "the core is quitting";
    case ESendOutcome::Failed:
        return "the connection is broken";
    }
    return "";
}
