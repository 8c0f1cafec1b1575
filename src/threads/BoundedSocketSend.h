// Sends a block of bytes on a connected socket without ever blocking for good: a peer that stops reading
// fills the socket's buffers and then takes nothing more. The send gives up once no byte has left for the
// stall limit, or as soon as the caller's abort question says yes (asked between short waits), so a
// thread that sends always comes back to see the core quitting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class CClock;

enum class ESendOutcome {
    Sent,     // every byte left
    Stalled,  // the peer took nothing for the stall limit
    Aborted,  // the abort question said yes while the peer took nothing
    Failed,   // the socket reported an error (the peer went away)
};

// Waits between tries are at most kSendWaitSliceMs, which bounds how late an abort is seen.
constexpr int kSendWaitSliceMs = 100;

ESendOutcome SendBounded(int socketDescriptor, const char* data, std::size_t count, int64_t stallLimitMs,
                         CClock& clock, const std::function<bool()>& abort);

// The outcome in words, for the log.
const char* SendOutcomeText(ESendOutcome outcome);
