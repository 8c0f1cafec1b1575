/*
 * Each search grows a run of points from `from` towards `to` and returns the first run that meets
 * its limits once it can grow no further, not the largest one. Stepping goes through NextValid and
 * StepValid, so invalid points are passed over. Edge, face, arch and monotone searches begin a new
 * run when a point does not fit; the tail gets one attempt, anchored at `from`. Success always
 * goes through Accept, so a failed search leaves the output as it was.
 */
#include "PPWCFeatureFinder.h"

#include "PPWCPointSearch.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
// Callers pass successive valid points, so false means that invalid points lie between them.
// Either order works, which serves upward and downward searches.
bool AreNeighbours(const S_PPWCPoint* a, const S_PPWCPoint* b)
{
    return std::labs(static_cast<long>(a - b)) == 1;
}

int Sign(double value)
{
    return value > 0.0 ? 1 : (value < 0.0 ? -1 : 0);
}
}  // namespace

bool C_PPWCFeatureFinder::Accept(S_PPWCPoint* first, S_PPWCPoint* second, int kind, S_PPWCFeature& out) const
{
    out.first = first;
    out.second = second;
    out.kind = kind;
    if (tag != -1)
        out.tag = tag;
    return true;
}

bool C_PPWCFindEdge::Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out)
{
    if (from == nullptr || to == nullptr || from == to)
        return false;
    const int step = StepTowards(from, to);
    // p3 is meant for an upward search; negating it downwards finds the same shape from either
    // end. With p3 = 1, y must not rise with the index; 0 allows both directions.
    const double direction = step < 0 ? -p3 : p3;
    S_PPWCPoint* start = from;
    S_PPWCPoint* end = from;
    double width = 0.0;
    double ratioFloor = 0.0;
    for (S_PPWCPoint* p = NextValid(from, to, step); p != nullptr; p = StepValid(p, step, to)) {
        const double dy = p->y - start->y;
        const double dz = std::fabs(p->z - start->z);
        const double ratio = dz == 0.0 ? std::numeric_limits<double>::max() : std::fabs(dy) / dz;
        const bool extends = !(ratio < p2 || dy * direction > 0.0 || ratio < ratioFloor);
        if (extends) {
            width = std::fabs(dy);
            end = p;
            // From width p4 on, the ratio may not drop, so the edge stops where the profile turns
            // steeper. At dy 0.0030 and dz 0.0005 the floor becomes 6; a next point at 0.0035 and
            // 0.0010 gives 3.5 and ends the edge.
            if (std::fabs(dy) >= p4)
                ratioFloor = ratio;
            continue;
        }
        if (width >= p1)
            return Accept(start, end, FeatureEdge, out);
        start = end = p;
        width = 0.0;
        ratioFloor = 0.0;
    }
    if (width >= p1)
        return Accept(start, end, FeatureEdge, out);
    return false;
}

bool C_PPWCFindFace::Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out)
{
    if (from == nullptr || to == nullptr || from == to)
        return false;
    const int step = StepTowards(from, to);
    S_PPWCPoint* start = NextValid(from, to, step);
    if (start == nullptr)
        return false;
    S_PPWCPoint* previous = start;
    double meanY = start->y;
    double meanZ = start->z;
    int count = 1;
    double height = 0.0;
    // The slope is tested again because a face of up to four points was joined without a slope
    // test.
    auto acceptable = [&] {
        return height >= p3 && std::fabs((previous->y - start->y) / (previous->z - start->z)) <= p2;
    };
    auto restartAt = [&](S_PPWCPoint* point) {
        start = previous = point;
        meanY = point->y;
        meanZ = point->z;
        count = 1;
        height = 0.0;
    };
    S_PPWCPoint* q = StepValid(previous, step, to);
    while (q != nullptr) {
        const double dz = q->z - start->z;
        // A point level with the start has no chord slope (dz is the divisor below), so it ends
        // the run just as a wide gap does.
        if (dz == 0.0 || (!AreNeighbours(q, previous) && std::fabs(previous->z - q->z) > kGapHeight)) {
            if (acceptable())
                return Accept(start, previous, FeatureFace, out);
            restartAt(q);
            q = StepValid(q, step, to);
            continue;
        }
        const double newMeanY = (meanY * count + q->y) / (count + 1);
        const double newMeanZ = (meanZ * count + q->z) / (count + 1);
        const double dy = q->y - start->y;
        // In a straight run the mean point lies on the chord from start to q. For y 0, 0.0003, 0
        // at z 0, 0.001, 0.002 the mean is y 0.0001 at z 0.001, where the chord has y 0: the
        // deviation is 0.0001.
        const double chordY = start->y + (newMeanZ - start->z) * dy / dz;
        // count does not include q yet, so the second to fourth points join on straightness alone;
        // over so little height, small noise in y would give large slopes.
        if ((count < 4 || std::fabs(dy / dz) <= p2) && std::fabs(chordY - newMeanY) <= p1) {
            meanY = newMeanY;
            meanZ = newMeanZ;
            ++count;
            height = std::fabs(dz);
            previous = q;
            q = StepValid(q, step, to);
            continue;
        }
        if (acceptable())
            return Accept(start, previous, FeatureFace, out);
        if (start == previous) {
            // A point that cannot even join a face of one point starts the next search itself.
            restartAt(q);
            q = StepValid(q, step, to);
        } else {
            // The last joined point opens the next face, so adjoining faces can share a corner. q
            // is not advanced: it is tried again against the one-point face and then either joins
            // or becomes the start, so the loop cannot stall.
            restartAt(previous);
        }
    }
    if (acceptable())
        return Accept(start, previous, FeatureFace, out);
    return false;
}

// Grows like the face search, but also tracks on which side of the chord the mean lies. The
// deviation is positive when the mean has the smaller y. A run with no measurable bulge has sign 0
// and passes for either sign of p2.
bool C_PPWCFindArch::Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out)
{
    if (from == nullptr || to == nullptr || from == to)
        return false;
    const int step = StepTowards(from, to);
    S_PPWCPoint* start = NextValid(from, to, step);
    if (start == nullptr)
        return false;
    S_PPWCPoint* previous = start;
    double meanY = start->y;
    double meanZ = start->z;
    int count = 1;
    double height = 0.0;
    // What the last joined point showed; an arc ending at a rejected point is judged on these.
    double lastSlope = 0.0;
    double lastDeviation = 0.0;
    int lastSign = 0;
    auto conditionsHold = [&](double slope, double deviation, int sign, int previousSign) {
        return std::fabs(slope) <= p3 && std::fabs(deviation) <= p1 && sign * Sign(p2) >= 0 &&
               sign * previousSign >= 0;
    };
    auto restartAt = [&](S_PPWCPoint* point) {
        start = previous = point;
        meanY = point->y;
        meanZ = point->z;
        count = 1;
        height = 0.0;
        lastSlope = lastDeviation = 0.0;
        lastSign = 0;
    };
    S_PPWCPoint* q = StepValid(previous, step, to);
    while (q != nullptr) {
        const double dz = q->z - start->z;
        if (dz == 0.0 || (!AreNeighbours(q, previous) && std::fabs(previous->z - q->z) > kGapHeight)) {
            if (height >= p4 && conditionsHold(lastSlope, lastDeviation, lastSign, lastSign))
                return Accept(start, previous, FeatureArch, out);
            restartAt(q);
            q = StepValid(q, step, to);
            continue;
        }
        const double newMeanY = (meanY * count + q->y) / (count + 1);
        const double newMeanZ = (meanZ * count + q->z) / (count + 1);
        const double dy = q->y - start->y;
        const double slope = dy / dz;
        double deviation = start->y + (newMeanZ - start->z) * slope - newMeanY;
        if (std::fabs(deviation) <= kDeviationZero)
            deviation = 0.0;
        const int sign = Sign(deviation);
        bool joins = std::fabs(deviation) <= p1;
        if (count >= 4) {
            // The curve must keep bending the same way: q may not fall on the wrong side of the
            // extended chord. For y = 0, 1, 4, 9 at z = 0 to 3 the chord slope is 3 and predicts
            // 12 at z 4; a y of 16 lies on the side of the positive sign.
            const double predicted = previous->y + lastSlope * (q->z - previous->z);
            joins = conditionsHold(slope, deviation, sign, lastSign) && (q->y - predicted) * lastSign >= 0.0;
        }
        if (joins) {
            meanY = newMeanY;
            meanZ = newMeanZ;
            ++count;
            height = std::fabs(dz);
            previous = q;
            lastSlope = slope;
            lastDeviation = deviation;
            // A zero deviation keeps the earlier sign, so a nearly straight stretch does not let
            // the bulge change sides.
            if (sign != 0)
                lastSign = sign;
            q = StepValid(q, step, to);
            continue;
        }
        if (height >= p4 && conditionsHold(lastSlope, lastDeviation, lastSign, lastSign))
            return Accept(start, previous, FeatureArch, out);
        if (start == previous) {
            restartAt(q);
            q = StepValid(q, step, to);
        } else {
            restartAt(previous);
        }
    }
    if (height >= p4 && conditionsHold(lastSlope, lastDeviation, lastSign, lastSign))
        return Accept(start, previous, FeatureArch, out);
    return false;
}

bool C_PPWCFindMonotone::Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out)
{
    if (from == nullptr || to == nullptr || from == to)
        return false;
    const int step = StepTowards(from, to);
    S_PPWCPoint* start = from;
    S_PPWCPoint* previous = from;
    S_PPWCPoint* end = from;
    double travel = 0.0;
    double height = 0.0;
    for (S_PPWCPoint* p = StepValid(previous, step, to); p != nullptr; p = StepValid(previous, step, to)) {
        const double dy = p->y - previous->y;
        // The tolerated back-step grows with the distance in y already covered. With p4 = 0.1 and
        // 0.01 covered, a step back of 0.0005 stays in the run and one of 0.002 ends it.
        const double allowance = p4 * std::fabs(previous->y - start->y);
        const bool ends = (!AreNeighbours(p, previous) && std::fabs(p->z - previous->z) > p3) || p2 * dy < -allowance ||
                          travel * dy < -allowance;
        if (!ends) {
            travel = p->y > start->y ? 1.0 : -1.0;
            // A tolerated back-step moves previous but not end, so neither the returned run nor
            // its height includes a trailing back-step.
            if (dy * travel >= 0.0)
                end = p;
            previous = p;
        } else {
            if (height >= p1)
                return Accept(start, end, FeatureMonotone, out);
            start = previous = end = p;
            travel = 0.0;
        }
        height = std::fabs(end->z - start->z);
    }
    if (height >= p1)
        return Accept(start, end, FeatureMonotone, out);
    return false;
}

bool C_PPWCFindTail::Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out)
{
    if (from == nullptr)
        return false;
    // With nowhere to search, the single point `from` is itself a tail.
    if (to == nullptr || from == to)
        return Accept(from, from, FeatureTail, out);
    const int step = StepTowards(from, to);
    S_PPWCPoint* end = from;
    double minY = from->y;
    double maxY = from->y;
    for (S_PPWCPoint* p = StepValid(end, step, to); p != nullptr; p = StepValid(end, step, to)) {
        // The gap is tested before the limits, so points beyond it cannot spoil the tail.
        if (!AreNeighbours(p, end) && (std::fabs(end->z - p->z) > p3 || std::fabs(end->y - p->y) > p4))
            return Accept(from, end, FeatureTail, out);
        minY = p->y < minY ? p->y : minY;
        maxY = p->y > maxY ? p->y : maxY;
        // The spread covers all points so far, not just the distance from `from`: with p1 = 0.001,
        // y values 0.9000, 0.9006, 0.8995 fail at 0.0011.
        if (maxY - minY > p1 || std::fabs(p->z - from->z) > p2)
            return false;
        end = p;
    }
    return Accept(from, end, FeatureTail, out);
}
