// The steps of a track made at equal distances from its start, as the distance domain makes them: step i holds the
// Distances from i x length up to (i + 1) x length.
#pragma once

#include "core/DataTypeInfo.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace EquidistantSteps {

// The step that holds the Distance (length > 0); a Distance behind the start belongs to the first step, and one
// beyond the steps int64 counts to the last of them.
inline int64_t StepHolding(double metres, double length)
{
    const double steps = std::max(0.0, metres / length);
    if (steps >= static_cast<double>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return DataTypeInfo::TruncateToInt64(steps);
}

}  // namespace EquidistantSteps
