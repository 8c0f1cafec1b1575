// Byte patterns for the tests of rings and links: n bytes counting up from first (wrapping at 256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

inline std::vector<uint8_t> Sequence(size_t n, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}
