// The quiet NaN that marks a missing or invalid value of a computed signal.
#pragma once

#include <limits>

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
