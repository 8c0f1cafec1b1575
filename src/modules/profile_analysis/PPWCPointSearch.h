// The searches over the point buffer that every step of the rail analysis uses: the monotone filter that
// loads the buffer, stepping over invalid points, bisection by height, the height window of two heights
// and the mean point of a stretch. Points are pointers into the buffer; null is "none". A missing bound
// stands for the buffer's first or last point.
#pragma once

#include "PPWCPoint.h"

struct S_PPWCProfileCursor;
struct S_PPWCPointWriter;

// Fills the buffer so that the z of its valid points never decreases; returns the slots up to and
// including the last one written, 0 when nothing was written.
int FilterMonotoneProfile(S_PPWCProfileCursor& cursor, S_PPWCPointWriter& writer);

// From p by step, the first point with a number z, limit included; none when limit is reached without one.
S_PPWCPoint* NextValid(S_PPWCPoint* p, S_PPWCPoint* limit, int step);
// The first valid point after p in the direction of step, not beyond limit.
S_PPWCPoint* StepValid(S_PPWCPoint* p, int step, S_PPWCPoint* limit);

struct S_PPWCSearchResult {
    S_PPWCPoint* result = nullptr;
    S_PPWCPoint* predecessor = nullptr;
};

// Bisection by height: the point at or above x whose valid predecessor lies below it.
S_PPWCSearchResult FindByZ(const S_PPWCPointBuffer& buffer, double x, S_PPWCPoint* lowerBound = nullptr,
                           S_PPWCPoint* upperBound = nullptr);
// FindByZ's result, or its predecessor when that is strictly nearer to x.
S_PPWCPoint* FindNearestByZ(const S_PPWCPointBuffer& buffer, double x, S_PPWCPoint* lowerBound = nullptr,
                            S_PPWCPoint* upperBound = nullptr);

struct S_PPWCRange {
    S_PPWCPoint* lower = nullptr;
    S_PPWCPoint* upper = nullptr;
    bool IsFound() const { return lower != nullptr && upper != nullptr; }
};

// The stretch of the buffer that spans the heights low to high; both ends none when it misses the profile.
S_PPWCRange FindRangeByZ(const S_PPWCPointBuffer& buffer, double low, double high);

// Mean y and z of the valid points between a and b (either order); a NaN point when there is none.
S_PPWCPoint MeanPoint(S_PPWCPoint* a, S_PPWCPoint* b);
// The mean point of the window centre +/- window / 2 between the bounds.
S_PPWCPoint MeanAroundHeight(const S_PPWCPointBuffer& buffer, double centre, double window,
                             S_PPWCPoint* lowerBound = nullptr, S_PPWCPoint* upperBound = nullptr);
