/*
 * Compares two features by their endpoints and joins them into one face. The deviation, height and
 * slope of a pair can be measured without changing either feature; MergeFaces then rewrites one of
 * them in place. Results point into the same point buffer, and no points are copied. Except in
 * PointSlope, which accepts null, both endpoints of a feature must be set.
 */
#include "PPWCFeatureGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
struct UnionEnds {
    const S_PPWCPoint* top;
    const S_PPWCPoint* bottom;
};

UnionEnds ChooseUnionEnds(const S_PPWCFeature& f, const S_PPWCFeature& g)
{
    const S_PPWCPoint* top = f.Top()->z >= g.Top()->z ? f.Top() : g.Top();
    const S_PPWCPoint* bottom = g.Bottom()->z >= f.Bottom()->z ? f.Bottom() : g.Bottom();
    return {top, bottom};
}

double HorizontalDistance(const S_PPWCPoint* p, const S_PPWCPoint* origin, double slope)
{
    return std::fabs(p->y - (origin->y + slope * (p->z - origin->z)));
}
}  // namespace

double PointSlope(const S_PPWCPoint* a, const S_PPWCPoint* b)
{
    if (a == nullptr || b == nullptr || std::isnan(a->y) || std::isnan(a->z) || std::isnan(b->y) ||
        std::isnan(b->z) || a->z == b->z)
        return std::numeric_limits<double>::quiet_NaN();
    return (b->y - a->y) / (b->z - a->z);
}

double FeatureSlope(const S_PPWCFeature& feature)
{
    const S_PPWCPoint* top = feature.Top();
    const S_PPWCPoint* bottom = feature.Bottom();
    // Unlike NaN, the largest double still orders in comparisons: a level feature exceeds any
    // ordinary slope limit.
    if (top->z == bottom->z)
        return std::numeric_limits<double>::max();
    return (top->y - bottom->y) / (top->z - bottom->z);
}

double JoinDeviation(const S_PPWCFeature& f, const S_PPWCFeature& g)
{
    // Buffer order decides which feature is earlier, not argument order. The outer ends must
    // differ in height, as the slope divides by it. With a vertical line at y 0, an earlier top at
    // y 0.0002 and a later bottom at 0.0003 give 0.0003.
    const bool fEarlier = f.Bottom() <= g.Bottom();
    const S_PPWCFeature& earlier = fEarlier ? f : g;
    const S_PPWCFeature& later = fEarlier ? g : f;
    const S_PPWCPoint* origin = earlier.Bottom();
    const S_PPWCPoint* end = later.Top();
    const double slope = (end->y - origin->y) / (end->z - origin->z);
    const double earlierTop = HorizontalDistance(earlier.Top(), origin, slope);
    const double laterBottom = HorizontalDistance(later.Bottom(), origin, slope);
    return laterBottom > earlierTop ? laterBottom : earlierTop;
}

double UnionHeight(const S_PPWCFeature& f, const S_PPWCFeature& g)
{
    const UnionEnds ends = ChooseUnionEnds(f, g);
    return ends.top->z - ends.bottom->z;
}

double UnionSlope(const S_PPWCFeature& f, const S_PPWCFeature& g)
{
    const double height = UnionHeight(g, f);
    if (height == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    // Swapping the arguments leaves the height alone but changes whose y counts on a tie: for
    // level tops at y 1.00 in f and 1.02 in g, 1.02 is used.
    const UnionEnds ends = ChooseUnionEnds(g, f);
    return (ends.top->y - ends.bottom->y) / height;
}

void MergeFaces(const S_PPWCFeature& from, S_PPWCFeature& into, int tag)
{
    S_PPWCPoint* lowBottom = from.Bottom()->z < into.Bottom()->z ? from.Bottom() : into.Bottom();
    S_PPWCPoint* highTop = from.Top()->z > into.Top()->z ? from.Top() : into.Top();
    // The direction is read before into is overwritten. A level into takes from's direction, and
    // two level faces count as rising.
    const bool intoRises = into.second->z > into.first->z;
    const bool intoLevel = into.second->z == into.first->z;
    const bool fromRisesOrLevel = from.second->z >= from.first->z;
    if (intoRises || (intoLevel && fromRisesOrLevel)) {
        into.first = lowBottom;
        into.second = highTop;
    } else {
        into.first = highTop;
        into.second = lowBottom;
    }
    into.kind = FeatureFace;
    if (tag != -1)
        into.tag = tag;
}
