// Where the card's packet ring stands, and the stream packet's CRC, as pure arithmetic. The ring is
// passed through segment after segment; the segment advances each time the offset wraps. The CRC sent
// with a packet is CRC-16 over the packet data and the status byte, XORed with the ring offset that
// follows the packet.
#pragma once

#include <cstdint>

namespace BRX {

struct BrxStreamPosition {
    uint16_t offset = 0;
    uint8_t segment = 0;
};

// The position after one packet of packetSize bytes. A ring size of 0 means no wrap-around.
BrxStreamPosition AdvanceOverPacket(BrxStreamPosition position, uint8_t packetSize, uint16_t ringSize,
                                    uint8_t segmentCount);

// CRC-16 over the data and the status byte, XORed with 'offsetAfterPacket'.
uint16_t PacketCrc(const uint8_t* data, uint32_t packetSize, uint8_t status, uint16_t offsetAfterPacket);

}  // namespace BRX
