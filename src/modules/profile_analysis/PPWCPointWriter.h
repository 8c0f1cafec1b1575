// The append cursor into the point buffer used by the monotone filter. Gap points never follow one
// another, so a run of invalid input points leaves a single gap in the buffer.
#pragma once

#include "PPWCPoint.h"

struct S_PPWCPointWriter {
    S_PPWCPoint* first = nullptr;
    S_PPWCPoint* last = nullptr;
    S_PPWCPoint* position = nullptr;
    S_PPWCPoint* lastWritten = nullptr;
    int direction = 1;

    void Setup(S_PPWCPoint* slots, int capacity);
    int Remaining() const;
    bool Append(double y, double z);
    // The earliest valid point of the trailing stretch whose valid points lie at or above z.
    S_PPWCPoint* FindTrailingAtOrAbove(double z) const;
};
