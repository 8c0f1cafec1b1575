// The scanner family that walks a feature list node by node: joining near-vertical faces, culling features,
// choosing the face that tops the rail and following a run of slanted faces. A scanner is a short-lived
// value made for one walk. Scan answers 0 to go on, 1 to release the node to the list's pool, anything
// else to stop.
#pragma once

#include "PPWCFeature.h"

class C_PPWCFeatureList;
struct S_PPWCFeatureNode;

class FeaturesScanner {
public:
    explicit FeaturesScanner(C_PPWCFeatureList& list) : list(&list) {}
    virtual ~FeaturesScanner() = default;

    virtual int Scan(S_PPWCFeatureNode* node) = 0;
    virtual void Reset() {}

    // Walks from the node up to, not including, the last one (null: the end of the list).
    static bool Run(FeaturesScanner& scanner, S_PPWCFeatureNode* from, S_PPWCFeatureNode* to);

    C_PPWCFeatureList* list;
    bool found = false;
};

// Joins runs of near-vertical faces that line up into single faces carrying the scanner's tag.
class JoinVerticalFacesScanner : public FeaturesScanner {
public:
    JoinVerticalFacesScanner(C_PPWCFeatureList& list, double maxSlope, double maxDeviation, int tag)
        : FeaturesScanner(list), maxSlope(maxSlope), maxDeviation(maxDeviation), tag(tag)
    {
    }
    int Scan(S_PPWCFeatureNode* node) override;
    void Reset() override;

    bool inRun = false;
    S_PPWCFeatureNode* current = nullptr;
    double maxSlope;
    double maxDeviation;
    int tag;

private:
    void StartRun(S_PPWCFeatureNode* node);
};

// Releases features lying wholly at or below a height and at or beyond a y.
class CullFeaturesScanner : public FeaturesScanner {
public:
    CullFeaturesScanner(C_PPWCFeatureList& list, double heightLimit, double yLimit)
        : FeaturesScanner(list), heightLimit(heightLimit), yLimit(yLimit)
    {
    }
    int Scan(S_PPWCFeatureNode* node) override;

    double heightLimit;
    double yLimit;
};

// Chooses the face whose outer point tops the rail as seen from an anchor point.
class FindFaceTopScanner : public FeaturesScanner {
public:
    FindFaceTopScanner(C_PPWCFeatureList& list, const S_PPWCPoint& anchor, double maxSlope)
        : FeaturesScanner(list), anchor(anchor), maxSlope(maxSlope)
    {
    }
    int Scan(S_PPWCFeatureNode* node) override;
    void Reset() override;

    // The endpoint with the smaller y, the top on a tie.
    static S_PPWCPoint* OuterPoint(const S_PPWCFeature& feature);

    S_PPWCPoint anchor;
    double maxSlope;
    S_PPWCPoint* candidatePoint = nullptr;
    S_PPWCFeatureNode* candidate = nullptr;
};

// Follows a run of slanted (tag-2) faces that do not lean back.
class SlantedFaceRunScanner : public FeaturesScanner {
public:
    static constexpr int kStop = 2;

    SlantedFaceRunScanner(C_PPWCFeatureList& list, double maxSlope) : FeaturesScanner(list), maxSlope(maxSlope) {}
    int Scan(S_PPWCFeatureNode* node) override;
    void Reset() override;

    S_PPWCFeatureNode* runStart = nullptr;
    S_PPWCFeatureNode* runEnd = nullptr;
    double maxSlope;
    bool inRun = false;
};
