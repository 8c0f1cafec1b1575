// A point of the analysis's point buffer, and the buffer itself. A point is invalid when its z is NaN;
// the monotone filter writes gap points (y and z NaN) where invalid input points were skipped. Searches
// hand points around as pointers into the buffer; null stands for "none".
#pragma once

#include <cmath>
#include <limits>

struct S_PPWCPoint {
    double y = std::numeric_limits<double>::quiet_NaN();
    double z = std::numeric_limits<double>::quiet_NaN();

    bool IsValid() const { return !std::isnan(z); }
    bool IsGap() const { return std::isnan(y) && std::isnan(z); }
    static S_PPWCPoint NaN() { return S_PPWCPoint{}; }
};

// The kept points of the last load, in buffer order (valid points with non-decreasing z).
struct S_PPWCPointBuffer {
    S_PPWCPoint* points = nullptr;
    int count = 0;

    bool IsEmpty() const { return points == nullptr || count <= 0; }
    S_PPWCPoint* First() const { return IsEmpty() ? nullptr : points; }
    S_PPWCPoint* Last() const { return IsEmpty() ? nullptr : points + count - 1; }
};
