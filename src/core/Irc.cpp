/*
 * Adds up wrapped counter steps without a sign and applies the direction only when a position is
 * returned.
 */
#include "Irc.h"

#include "IrcUnwrapper.h"

int64_t CIrc::SetDirection(int orientation)
{
    Reset();
    // Must follow Reset, which sets the sign back to 1.
    m_sign = orientation <= 0 ? -1 : 1;
    return m_sign;
}

void CIrc::Reset()
{
    m_previous = 0;
    m_count = 0;
    m_sign = 1;
    m_resyncRequest = 1;
}

int64_t CIrc::PeekPosition(uint16_t reading)
{
    return Scale(Unwrap(reading));
}

int64_t CIrc::Update(uint16_t reading)
{
    if (m_resyncRequest != 0) {
        m_resyncRequest = 0;
        // With the previous reading equal to this one the step is 0, so the count reached so far
        // is kept.
        m_previous = reading;
    }
    m_count = Unwrap(reading);
    m_previous = reading;
    return Scale(m_count);
}

int64_t CIrc::GetPosition()
{
    return Scale(m_count);
}

void CIrc::RequestResync()
{
    m_resyncRequest = 1;
}

void CIrc::RequestResync2()
{
    m_resyncRequest = 2;
}

int64_t CIrc::Unwrap(uint16_t reading)
{
    return m_count + CIrcUnwrapper::Step16(m_previous, reading);
}

int64_t CIrc::Scale(int64_t count)
{
    return count * m_sign;
}
