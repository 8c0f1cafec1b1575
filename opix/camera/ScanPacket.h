// The 20-byte head of a scan stream datagram (all words little-endian): packet number, packet type (4 data,
// 8 parity), a reserved word, scan id and block id; the payload follows.
#pragma once

#include <cstdint>
#include <cstring>

namespace opix {
namespace scanpacket {

const int kHeadBytes = 20;
const uint32_t kDataPacket = 4;
const uint32_t kParityPacket = 8;
// A rebuilt packet carries no ids: it takes the place of the next expected block.
const uint32_t kNoScanId = 0xFFFFFFFFu;
const int kNumberOffset = 0;
const int kTypeOffset = 4;
const int kScanIdOffset = 12;
const int kBlockIdOffset = 16;

inline uint32_t readWord(const char* packet, int offset)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(packet + offset);
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline void writeWord(char* packet, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        packet[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint32_t number(const char* packet) { return readWord(packet, kNumberOffset); }
inline uint32_t type(const char* packet) { return readWord(packet, kTypeOffset); }
inline uint32_t scanId(const char* packet) { return readWord(packet, kScanIdOffset); }
inline uint32_t blockId(const char* packet) { return readWord(packet, kBlockIdOffset); }

} // namespace scanpacket
} // namespace opix
