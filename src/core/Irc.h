// The position of one wheel encoder as the resampling chain counts it: the unwrapped 16-bit counter
// multiplied by the wheel's direction sign, with a resynchronisation that makes the next reading the new
// reference (it then adds no step). Setting the direction or resetting leaves a resynchronisation pending,
// so the position starts at 0 with the first reading.
#pragma once

#include <cstdint>

class CIrc {
public:
    CIrc() { Reset(); }
    virtual ~CIrc() = default;

    // Reset, then sign -1 for an orientation <= 0, else +1; returns the sign.
    virtual int64_t SetDirection(int orientation);
    virtual void Reset();
    // The position this reading would give; nothing is stored.
    virtual int64_t PeekPosition(uint16_t reading);
    // Takes the reading and returns the new position.
    virtual int64_t Update(uint16_t reading);
    virtual int64_t GetPosition();
    virtual void RequestResync();
    virtual void RequestResync2();
    // The count after a step from the previous reading to this one; nothing is stored.
    virtual int64_t Unwrap(uint16_t reading);
    virtual int64_t Scale(int64_t count);

private:
    int m_resyncRequest = 1;
    int64_t m_sign = 1;
    uint16_t m_previous = 0;
    int64_t m_count = 0;
};
