// Little-endian element bytes of the stored files, decoded independently of the host's byte order.
#pragma once

#include <cstdint>
#include <cstring>

namespace LittleEndian {

// Whether the host keeps numbers in the stored byte order: an element then has the same bytes in a file as
// in a record, and a record whose stored type is the record's own moves as it is.
constexpr bool kIsHostOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline uint64_t Decode(const uint8_t* bytes, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

inline float DecodeFloat(const uint8_t* bytes)
{
    const auto bits = static_cast<uint32_t>(Decode(bytes, 4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double DecodeDouble(const uint8_t* bytes)
{
    const uint64_t bits = Decode(bytes, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace LittleEndian
