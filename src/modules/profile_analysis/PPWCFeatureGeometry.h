// The small geometry of features used when faces are compared and joined. Slopes are dy/dz.
#pragma once

#include "PPWCFeature.h"

// (b.y - a.y) / (b.z - a.z); NaN for a missing point, a NaN coordinate or equal heights.
double PointSlope(const S_PPWCPoint* a, const S_PPWCPoint* b);
// Bottom to top; the largest double for a level feature.
double FeatureSlope(const S_PPWCFeature& feature);
// The larger horizontal distance, at equal height, of the earlier feature's top and the later feature's
// bottom from the line from the earlier's bottom to the later's top.
double JoinDeviation(const S_PPWCFeature& f, const S_PPWCFeature& g);
// Height of the union: the higher top (f's on a tie) minus the lower bottom (f's on a tie).
double UnionHeight(const S_PPWCFeature& f, const S_PPWCFeature& g);
// Slope of the union as UnionHeight (g, f) chooses its ends; NaN for a level union.
double UnionSlope(const S_PPWCFeature& f, const S_PPWCFeature& g);
// Makes into the face spanning both, keeping into's direction; tag -1 leaves its tag.
void MergeFaces(const S_PPWCFeature& from, S_PPWCFeature& into, int tag);
