/*
 * Runs each check in one pass over the bytes, the CRC with one table lookup per byte instead of
 * eight bit steps.
 */
#include "BRX/BrxChecksum.h"

#include <array>

namespace BRX {

namespace {

constexpr uint16_t kCrc16Polynomial = 0x8408;  // 0x1021 reflected

// One table entry per byte value: the stream carries every sample through the CRC.
std::array<uint16_t, 256> MakeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint16_t crc = static_cast<uint16_t>(value);
        // Value 0x80 takes seven plain shifts to reach 1; the eighth step gives 0 ^ 0x8408, so its
        // entry is 0x8408.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ kCrc16Polynomial) : static_cast<uint16_t>(crc >> 1);
        table[value] = crc;
    }
    return table;
}

// Filled during static initialisation, so Crc16 must not be called from another file's static
// initialisers.
const std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

}  // namespace

uint8_t Checksum8(const uint8_t* bytes, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

uint16_t Crc16(const uint8_t* bytes, size_t n, uint16_t crc)
{
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

}  // namespace BRX
