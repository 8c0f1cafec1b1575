// The reading cursor over the module's Y/Z array in the canonical orientation of the analysis: forwards or
// backwards, y and z each with a sign. The array is split (n Y values, then n Z values) or, when
// interleaved, n (y, z) pairs. The cursor ends (position null) when it moves past its last point.
#pragma once

#include "PPWCPoint.h"

struct S_PPWCPointWriter;

struct S_PPWCProfileCursor {
    const double* position = nullptr;
    int zOffset = 0;
    int step = 1;
    double ySign = 1.0;
    double zSign = 1.0;
    const double* first = nullptr;
    const double* last = nullptr;

    void Setup(const double* values, int n, bool interleaved, bool reverse, bool negateY, bool negateZ);
    bool HasPoint() const { return position != nullptr; }
    // Oriented coordinates of the current point; NaN once the cursor has ended.
    double Y() const;
    double SignedZ() const;
    bool CurrentIsValid() const;
    // Moves one point on; ends at the last point.
    void Next();
    // Moves k points when that many follow the current one, else ends and fails.
    bool Advance(int k);
    // Moves over points with NaN in y or z; returns how many it passed.
    int SkipInvalid();
    // The current point and the following valid ones whose oriented z never falls; 0 when the current
    // point is missing or invalid. lastZ receives the oriented z of the last point counted.
    int RisingRunLength(double& lastZ) const;
    // Of up to k points from the current one, how many come before the first valid one at or above level.
    int CountBelow(int k, double level) const;

private:
    int RemainingAfterCurrent() const;
};

// Appends up to k oriented points, moving the cursor past each, while appending succeeds.
void CopyPoints(S_PPWCProfileCursor& cursor, S_PPWCPointWriter& writer, int k);
