// What the card's status byte reports. The low half is looked at first; a full buffer counts only when
// the low half reports nothing, and only with a high half of exactly 2 (bit 6, battery low, gives a high
// half of 4 or more and so is never a full buffer).
#pragma once

#include <cstdint>

namespace BRX {

enum class BrxStatusKind {
    NoError,
    InternalError,  // low half 4
    ReadError,      // low half 2: the card did not read the command correctly
    CommandError,   // low half 1: bad command code
    BufferFull,     // high half exactly 2
};

BrxStatusKind ClassifyStatus(uint8_t status);

// Bit 6: the card's battery is low.
inline bool IsBatteryLow(uint8_t status)
{
    return (status & 0x40) != 0;
}

}  // namespace BRX
