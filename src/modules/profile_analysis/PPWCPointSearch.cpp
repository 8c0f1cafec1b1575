/*
 * Builds the height-ordered point buffer and searches it by height. FilterMonotoneProfile has to
 * run first, because FindByZ bisects and relies on valid points having non-decreasing z. The
 * nearest-point, range and mean searches build on FindByZ, and they all move with NextValid and
 * StepValid so that gap points are never returned or averaged.
 */
#include "PPWCPointSearch.h"

#include "PPWCPointWriter.h"
#include "PPWCProfileCursor.h"

#include <cmath>
#include <utility>

namespace {
// True when q lies beyond limit seen in the direction of step.
bool Beyond(const S_PPWCPoint* q, const S_PPWCPoint* limit, int step)
{
    return step > 0 ? q > limit : q < limit;
}
}  // namespace

// Takes the input one rising run at a time. A run that meets no kept point at its start height is
// copied whole; otherwise the larger y at that height wins, and a losing run adds only its part
// from the reached height on.
int FilterMonotoneProfile(S_PPWCProfileCursor& cursor, S_PPWCPointWriter& writer)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    while (cursor.HasPoint() && writer.Remaining() >= 1) {
        if (cursor.SkipInvalid() >= 1)
            writer.Append(nan, nan);
        double lastZ = nan;
        const int k = cursor.RisingRunLength(lastZ);
        const double y0 = cursor.Y();
        const double z0 = cursor.SignedZ();
        S_PPWCPoint* q = writer.FindTrailingAtOrAbove(z0);
        if (q == nullptr) {
            CopyPoints(cursor, writer, k);
        } else if (y0 > q->y) {
            // The new run starts further out: it replaces the kept points at or above its start height.
            writer.position = q;
            CopyPoints(cursor, writer, k);
        } else {
            S_PPWCPoint* reached = writer.lastWritten;
            // Gap points have no height to compare with, so the walk goes back to the last real
            // point, at most as far as q.
            while (reached != nullptr && reached > q && reached->IsGap())
                --reached;
            const double level = reached != nullptr ? reached->z : nan;
            const int below = cursor.CountBelow(k, level);
            if (below < k) {
                // With k = 5 and below = 2, two points are passed over and three copied.
                cursor.Advance(below);
                CopyPoints(cursor, writer, k - below);
            } else {
                cursor.Advance(k);
            }
        }
    }
    return writer.lastWritten != nullptr ? static_cast<int>(writer.lastWritten - writer.first) + 1 : 0;
}

// p itself counts when valid, and so does limit. The limit is tested before each step, so the
// pointer never leaves the range.
S_PPWCPoint* NextValid(S_PPWCPoint* p, S_PPWCPoint* limit, int step)
{
    if (p == nullptr || limit == nullptr || Beyond(p, limit, step))
        return nullptr;
    for (S_PPWCPoint* q = p;; q += step) {
        if (q->IsValid())
            return q;
        if (q == limit)
            return nullptr;
    }
}

S_PPWCPoint* StepValid(S_PPWCPoint* p, int step, S_PPWCPoint* limit)
{
    // At the limit the search ends before p + step is formed.
    if (p == nullptr || limit == nullptr || p == limit || Beyond(p, limit, step))
        return nullptr;
    return NextValid(p + step, limit, step);
}

S_PPWCSearchResult FindByZ(const S_PPWCPointBuffer& buffer, double x, S_PPWCPoint* lowerBound,
                           S_PPWCPoint* upperBound)
{
    S_PPWCSearchResult found;
    if (buffer.IsEmpty())
        return found;
    S_PPWCPoint* lower = lowerBound != nullptr ? lowerBound : buffer.First();
    S_PPWCPoint* upper = upperBound != nullptr ? upperBound : buffer.Last();
    if (lower > upper)
        std::swap(lower, upper);
    S_PPWCPoint* r = NextValid(lower, upper, 1);
    if (r == nullptr)
        return found;
    S_PPWCPoint* s = NextValid(upper, r, -1);
    // Above all points there is no result, only the highest valid point as predecessor. Below all
    // points it is the reverse: the first point is the result and has no predecessor.
    if (x > s->z) {
        found.predecessor = s;
        return found;
    }
    S_PPWCPoint* a = r;
    // While the loop runs, a lies below x and s at or above it. A probe exactly at x ends the
    // search, so among points of equal height any one may be the result.
    while (!(a->z >= x)) {
        const long gap = s - a;
        if (gap <= 1) {
            a = s;
            break;
        }
        S_PPWCPoint* middle = a + gap / 2;
        S_PPWCPoint* probe = NextValid(middle, s, 1);
        // Only invalid points lie from the middle up to s, so the probe is sought downwards; if
        // that reaches a, nothing valid lies between and s is the answer. For z 1, 2, NaN, 4 and x
        // = 3 the result is 4 and the predecessor 2.
        if (probe == s) {
            probe = NextValid(middle, a, -1);
            if (probe == a) {
                a = s;
                break;
            }
        }
        if (x >= probe->z)
            a = probe;
        else
            s = probe;
    }
    found.result = a;
    found.predecessor = StepValid(a, -1, r);
    return found;
}

S_PPWCPoint* FindNearestByZ(const S_PPWCPointBuffer& buffer, double x, S_PPWCPoint* lowerBound,
                            S_PPWCPoint* upperBound)
{
    const S_PPWCSearchResult found = FindByZ(buffer, x, lowerBound, upperBound);
    if (found.result == nullptr)
        return found.predecessor;
    // On a tie the upper point wins: x = 3 between 2 and 4 gives 4.
    if (found.predecessor != nullptr && std::fabs(found.predecessor->z - x) < std::fabs(found.result->z - x))
        return found.predecessor;
    return found.result;
}

// The range is widened outwards to the points that bracket it. For z 1, 2, 4, 6 with low 3 and
// high 5 it runs from 2 to 6.
S_PPWCRange FindRangeByZ(const S_PPWCPointBuffer& buffer, double low, double high)
{
    S_PPWCRange range;
    const S_PPWCSearchResult lowSearch = FindByZ(buffer, low);
    S_PPWCPoint* lower = nullptr;
    if (lowSearch.result != nullptr)
        lower = (lowSearch.predecessor == nullptr || lowSearch.result->z == low) ? lowSearch.result
                                                                                  : lowSearch.predecessor;
    else
        lower = lowSearch.predecessor;
    if (lower == nullptr)
        return range;
    const S_PPWCSearchResult highSearch = FindByZ(buffer, high, lower, buffer.Last());
    S_PPWCPoint* upper = highSearch.result != nullptr        ? highSearch.result
                         : highSearch.predecessor != nullptr ? highSearch.predecessor
                                                             : lower;
    // The bracketing points exist even when the buffer lies wholly below or above the window, so
    // that case is sorted out here: low 7 against a highest point of 6 gives no range.
    if (low > upper->z || lower->z > high)
        return range;
    range.lower = lower;
    range.upper = upper;
    return range;
}

// Averages the valid points from a to b, both included, in either argument order; NaN when there
// are none.
S_PPWCPoint MeanPoint(S_PPWCPoint* a, S_PPWCPoint* b)
{
    if (a == nullptr || b == nullptr)
        return S_PPWCPoint::NaN();
    if (a > b)
        std::swap(a, b);
    S_PPWCPoint* end = NextValid(b, a, -1);
    double sumY = 0.0;
    double sumZ = 0.0;
    int count = 0;
    for (S_PPWCPoint* p = NextValid(a, b, 1); p != nullptr; p = StepValid(p, 1, end)) {
        sumY += p->y;
        sumZ += p->z;
        ++count;
    }
    if (count == 0)
        return S_PPWCPoint::NaN();
    return S_PPWCPoint{sumY / count, sumZ / count};
}

S_PPWCPoint MeanAroundHeight(const S_PPWCPointBuffer& buffer, double centre, double window,
                             S_PPWCPoint* lowerBound, S_PPWCPoint* upperBound)
{
    if (buffer.IsEmpty())
        return S_PPWCPoint::NaN();
    S_PPWCPoint* lower = lowerBound != nullptr ? lowerBound : buffer.First();
    S_PPWCPoint* upper = upperBound != nullptr ? upperBound : buffer.Last();
    S_PPWCPoint* c = FindNearestByZ(buffer, centre, lower, upper);
    if (c == nullptr)
        return S_PPWCPoint::NaN();
    // Searching upwards and downwards from c keeps d at or below c and u at or above it. The ends
    // are the nearest points, not strictly those inside: for centre 0.2 and window 0.002, a point
    // at 0.2011 can be taken for the target 0.201.
    S_PPWCPoint* u = FindNearestByZ(buffer, centre + window / 2.0, c, upper);
    S_PPWCPoint* d = FindNearestByZ(buffer, centre - window / 2.0, lower, c);
    if (u == nullptr || d == nullptr)
        return S_PPWCPoint::NaN();
    if (u == d)
        return *u;
    return MeanPoint(d, u);
}
