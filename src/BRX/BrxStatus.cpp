/*
 * Sorts a status byte into one kind: 0x24 is an internal error, 0x20 a full buffer, 0x60 no error.
 */
#include "BRX/BrxStatus.h"

namespace BRX {

BrxStatusKind ClassifyStatus(uint8_t status)
{
    switch (status & 0x0F) {
    case 4: return BrxStatusKind::InternalError;
    case 2: return BrxStatusKind::ReadError;
    case 1: return BrxStatusKind::CommandError;
    default: break;
    }
    return (status >> 4) == 2 ? BrxStatusKind::BufferFull : BrxStatusKind::NoError;
}

}  // namespace BRX
