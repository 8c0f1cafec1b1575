// The finder family: each recognises one shape of the profile between two points of the point buffer,
// searching from `from` towards `to` (downwards when `to` has the lower index). A finder is a short-lived
// value filled from a configuration for one pass; tag -1 leaves the output's tag as it was.
#pragma once

#include "PPWCFeature.h"

class C_PPWCFeatureFinder {
public:
    C_PPWCFeatureFinder(int tag, double p1, double p2, double p3, double p4)
        : tag(tag), p1(p1), p2(p2), p3(p3), p4(p4)
    {
    }
    virtual ~C_PPWCFeatureFinder() = default;

    virtual bool Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out) = 0;

    int tag;
    double p1;
    double p2;
    double p3;
    double p4;

protected:
    bool Accept(S_PPWCPoint* first, S_PPWCPoint* second, int kind, S_PPWCFeature& out) const;
    static int StepTowards(const S_PPWCPoint* from, const S_PPWCPoint* to) { return to < from ? -1 : 1; }
};

// A sideways edge: p1 minimum width, p2 minimum width/height ratio, p3 direction, p4 ratio width.
class C_PPWCFindEdge : public C_PPWCFeatureFinder {
public:
    using C_PPWCFeatureFinder::C_PPWCFeatureFinder;
    bool Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out) override;
};

// A straight face: p1 tolerance, p2 maximum |dy/dz|, p3 minimum height.
class C_PPWCFindFace : public C_PPWCFeatureFinder {
public:
    // Points on either side of invalid points further apart in height than this break a face.
    static constexpr double kGapHeight = 0.001;
    using C_PPWCFeatureFinder::C_PPWCFeatureFinder;
    bool Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out) override;
};

// A bulging arc: p1 tolerance, p2 bulge sign, p3 maximum |dy/dz|, p4 minimum height.
class C_PPWCFindArch : public C_PPWCFeatureFinder {
public:
    static constexpr double kGapHeight = 0.001;
    static constexpr double kDeviationZero = 0.0001;
    using C_PPWCFeatureFinder::C_PPWCFeatureFinder;
    bool Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out) override;
};

// A run whose y keeps one direction: p1 minimum height, p2 direction, p3 gap height, p4 back-step fraction.
class C_PPWCFindMonotone : public C_PPWCFeatureFinder {
public:
    using C_PPWCFeatureFinder::C_PPWCFeatureFinder;
    bool Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out) override;
};

// A short tail: p1 maximum y spread, p2 maximum height, p3 gap height, p4 gap width.
class C_PPWCFindTail : public C_PPWCFeatureFinder {
public:
    using C_PPWCFeatureFinder::C_PPWCFeatureFinder;
    bool Find(S_PPWCPoint* from, S_PPWCPoint* to, S_PPWCFeature& out) override;
};
