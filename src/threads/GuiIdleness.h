// Whether a connection's GUI is idle: it has asked nothing since its last answer for kIdleAfterMs. A connection
// keeps the room of its large replies for the GUI's next request and gives it back once its GUI is idle, so the
// time decides which GUI is served from fresh memory. A person who pages through camera profiles looks at each
// one for a few seconds, up to some ten, before asking for the next: such a GUI is not idle, and every page is
// served in the room of the last one. Filled on fresh memory, a reply of 15 MB cost the connection five times
// the processor time of one filled in kept room with huge pages, and thirteen times and 8,500 page faults
// without them. Thirty seconds is three times the longest of such pauses;
// what the wait costs is the room of one connection's largest replies (some tens of MB, two connections at
// most) held that much longer after its GUI was left alone.
#pragma once

#include "core/Clock.h"

#include <cstdint>

class CGuiIdleness {
public:
    static constexpr int64_t kIdleAfterMs = 30000;

    // The clock through which the time since the last answer is read (the system clock but in tests).
    explicit CGuiIdleness(CClock& clock = CClock::System()) : m_clock(&clock), m_lastServedMs(clock.NowMs()) {}

    // The GUI asked and was answered: it is busy from now on.
    void Served() { m_lastServedMs = m_clock->NowMs(); }
    bool IsIdle() const { return m_clock->NowMs() - m_lastServedMs >= kIdleAfterMs; }

private:
    CClock* m_clock;
    int64_t m_lastServedMs;
};
