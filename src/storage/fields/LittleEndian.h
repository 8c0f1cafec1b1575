// Little-endian element bytes of the stored files, decoded independently of the host's byte order.
#pragma once

#include <cstdint>
#include <cstring>

namespace LittleEndian {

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
