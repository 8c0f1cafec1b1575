// A field-of-view corner given as a float becomes an unsigned pixel offset by truncation toward zero.
// A corner left of or above the sensor origin (negative) gives 0 and one beyond the unsigned range its
// largest value, so that no out-of-range float is ever cast.
#pragma once

#include <cmath>
#include <cstdint>

namespace opix {

inline uint32_t pixelOffset(float corner)
{
    if (!(corner > 0.0f)) {
        return 0;
    }
    if (corner >= 4294967296.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(std::trunc(corner));
}

} // namespace opix
