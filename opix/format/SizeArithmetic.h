// Byte counts of formats are summed in 64 bits and only then narrowed, so that a format too large to
// address reports itself (saturated or -1) instead of wrapping to a small size that buffers would trust.
#pragma once

#include <cstdint>
#include <limits>

namespace opix {

inline uint32_t saturatedU32(uint64_t value)
{
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

// -1 for a value beyond the signed 32-bit range of offsets and scan sizes.
inline int32_t offsetOrInvalid(uint64_t value)
{
    return value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? -1 : static_cast<int32_t>(value);
}

} // namespace opix
