// The two integrity checks of the card's protocol: the 8-bit sum that closes every frame, and the 16-bit
// CRC of the stream packets (CRC-16/MCRF4XX: initial value 0xFFFF, reflected polynomial 0x8408, no final
// XOR; its check value over "123456789" is 0x6F91).
#pragma once

#include <cstddef>
#include <cstdint>

namespace BRX {

// The low 8 bits of the sum of the bytes.
uint8_t Checksum8(const uint8_t* bytes, size_t n);

// CRC-16/MCRF4XX of the bytes, continuing from 'crc' (start with kCrc16Initial).
constexpr uint16_t kCrc16Initial = 0xFFFF;
uint16_t Crc16(const uint8_t* bytes, size_t n, uint16_t crc = kCrc16Initial);

}  // namespace BRX
