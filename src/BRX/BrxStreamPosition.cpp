/*
 * Computes where the ring stands after a packet and the CRC expected for it; callers keep the
 * position themselves.
 */
#include "BRX/BrxStreamPosition.h"

#include "BRX/BrxChecksum.h"

namespace BRX {

BrxStreamPosition AdvanceOverPacket(BrxStreamPosition position, uint8_t packetSize, uint16_t ringSize,
                                    uint8_t segmentCount)
{
    position.offset = static_cast<uint16_t>(position.offset + packetSize);
    if (ringSize != 0) {
        // Loops because a packet may exceed the ring: 50 bytes from offset 0 in a ring of 20 end
        // at offset 10, two segments on.
        while (position.offset >= ringSize) {
            position.offset = static_cast<uint16_t>(position.offset - ringSize);
            position.segment = static_cast<uint8_t>(position.segment + 1);
            if (position.segment == segmentCount)
                position.segment = 0;
        }
    }
    return position;
}

uint16_t PacketCrc(const uint8_t* data, uint32_t packetSize, uint8_t status, uint16_t offsetAfterPacket)
{
    const uint16_t crc = Crc16(&status, 1, Crc16(data, packetSize));
    return static_cast<uint16_t>(crc ^ offsetAfterPacket);
}

}  // namespace BRX
