// A feature of the profile: a shape spanning two points of the point buffer. first is where the finder's
// search started, second where the accepted shape ended; the bottom is the endpoint with the lower buffer
// index, the top the other. Tags: 1 vertical faces and the first edge pass, 2 slanted faces and the second
// edge pass, 0 the features of the height-point search.
#pragma once

#include "PPWCPoint.h"

enum E_PPWCFeatureKind { FeatureEdge = 1, FeatureFace = 2, FeatureArch = 3, FeatureMonotone = 4, FeatureTail = 5 };

struct S_PPWCFeature {
    S_PPWCPoint* first = nullptr;
    S_PPWCPoint* second = nullptr;
    int kind = 0;
    int tag = 0;

    S_PPWCPoint* Bottom() const { return first < second ? first : second; }
    S_PPWCPoint* Top() const { return first < second ? second : first; }
    bool IsFace() const { return kind == FeatureFace; }
};

// One configured finder pass: face configurations use p1 to p3 only.
struct S_PPWCFinderConfig {
    int kind = 0;
    int tag = 0;
    double p1 = 0.0;
    double p2 = 0.0;
    double p3 = 0.0;
    double p4 = 0.0;
};
