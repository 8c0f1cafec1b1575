// Turns a free-running encoder counter that wraps around (16 or 32 bits) into a signed 64-bit count that
// keeps growing, or shrinking when the trolley moves backwards. Between two readings the counter is taken
// to have moved by less than half its range; a larger difference is read as a wrap the other way.
#pragma once

#include <cstdint>

class CIrcUnwrapper {
public:
    virtual ~CIrcUnwrapper() = default;

    virtual void Reset();
    virtual int64_t Unwrap32(uint32_t reading);
    virtual int64_t Unwrap16(uint16_t reading);

    // The signed step from one 16-bit reading to the next. A difference of 0x7FFF or more in either
    // direction counts as a wrap (so 0 -> 32767 steps by -32769).
    static int64_t Step16(uint16_t previous, uint16_t reading);
    // The same rule on 32-bit readings with the threshold 2^31 - 1.
    static int64_t Step32(uint32_t previous, uint32_t reading);

private:
    uint16_t m_previous16 = 0;
    uint32_t m_previous32 = 0;
    int64_t m_count = 0;
};
