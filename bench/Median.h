// The median of a few repeated timings: one run slowed by a busy machine does not move it.
#pragma once

#include <algorithm>
#include <vector>

// The middle value (the mean of the two middle ones for an even count); 0 for no values.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}
