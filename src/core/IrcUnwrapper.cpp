/*
 * Adds signed steps between successive readings to a 64-bit count. Both widths share that count,
 * but each has its own previous reading.
 */
#include "IrcUnwrapper.h"

namespace {

constexpr int64_t kWrapThreshold16 = 0x7FFF;
constexpr int64_t kRange16 = 0x10000;
constexpr int64_t kWrapThreshold32 = 0x7FFFFFFF;
constexpr int64_t kRange32 = 0x100000000LL;

int64_t Step(int64_t previous, int64_t reading, int64_t threshold, int64_t range)
{
    if (reading > previous) {
        const int64_t forward = reading - previous;
        // A large rise is a backward wrap: 10 to 65530 differs by 65520, giving 65520 - 65536 =
        // -16.
        return forward < threshold ? forward : forward - range;
    }
    const int64_t backward = previous - reading;
    // The mirror case: 65530 to 4 falls by 65526, giving 65536 - 65526 = 10. Equal readings give
    // 0.
    return backward < threshold ? -backward : range - backward;
}

}  // namespace

void CIrcUnwrapper::Reset()
{
    m_previous16 = 0;
    m_previous32 = 0;
    m_count = 0;
}

int64_t CIrcUnwrapper::Step16(uint16_t previous, uint16_t reading)
{
    return Step(previous, reading, kWrapThreshold16, kRange16);
}

int64_t CIrcUnwrapper::Step32(uint32_t previous, uint32_t reading)
{
    return Step(previous, reading, kWrapThreshold32, kRange32);
}

int64_t CIrcUnwrapper::Unwrap32(uint32_t reading)
{
    // After Reset the first reading is a step from 0, not a new reference.
    m_count += Step32(m_previous32, reading);
    m_previous32 = reading;
    return m_count;
}

int64_t CIrcUnwrapper::Unwrap16(uint16_t reading)
{
    m_count += Step16(m_previous16, reading);
    m_previous16 = reading;
    return m_count;
}
