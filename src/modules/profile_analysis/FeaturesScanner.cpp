/*
 * Run drives one scanner over a stretch of the feature list, and the scanner's Scan decides node
 * by node what happens. The scanners keep their state between nodes in their own fields, which Run
 * clears through Reset before the walk. Results are left in those fields or in the list itself,
 * and found tells whether the search succeeded.
 */
#include "FeaturesScanner.h"

#include "PPWCFeatureGeometry.h"
#include "PPWCFeatureList.h"

#include <cmath>

bool FeaturesScanner::Run(FeaturesScanner& scanner, S_PPWCFeatureNode* from, S_PPWCFeatureNode* to)
{
    scanner.Reset();
    scanner.found = false;
    for (S_PPWCFeatureNode* node = from; node != nullptr && node != to;) {
        // The successor is read before Scan, because the node may go back to the pool and its link
        // can then no longer be relied on.
        S_PPWCFeatureNode* next = node->next;
        const int result = scanner.Scan(node);
        if (result == 1)
            scanner.list->Release(node);
        else if (result != 0)
            break;
        node = next;
    }
    return scanner.found;
}

void JoinVerticalFacesScanner::Reset()
{
    inRun = false;
    current = nullptr;
}

void JoinVerticalFacesScanner::StartRun(S_PPWCFeatureNode* node)
{
    node->feature.tag = tag;
    current = node;
    inRun = true;
}

int JoinVerticalFacesScanner::Scan(S_PPWCFeatureNode* node)
{
    S_PPWCFeature& face = node->feature;
    // Slope is small for upright faces here, so the limit is an upper bound. A NaN slope fails the
    // comparison and ends a run.
    const bool nearVertical = face.IsFace() && std::fabs(FeatureSlope(face)) <= maxSlope;
    if (!inRun) {
        if (nearVertical)
            StartRun(node);
        return 0;
    }
    if (!nearVertical) {
        Reset();
        return 0;
    }
    // Each face may pass alone while the joined face would lean too much, so the union is tested
    // as well. On failure the face joined so far stays in the list and a new run begins here.
    const double unionSlope = UnionSlope(face, current->feature);
    if (std::isnan(unionSlope) || std::fabs(unionSlope) > maxSlope) {
        StartRun(node);
        return 0;
    }
    if (JoinDeviation(face, current->feature) > maxDeviation) {
        StartRun(node);
        return 0;
    }
    // The union ends up in the later node and the earlier one is released. Run has already moved
    // past that earlier node, so the walk is undisturbed. Three faces in line leave just the third
    // node.
    MergeFaces(current->feature, face, tag);
    list->Release(current);
    current = node;
    return 0;
}

int CullFeaturesScanner::Scan(S_PPWCFeatureNode* node)
{
    const S_PPWCFeature& feature = node->feature;
    // Both limits are inclusive. With height limit 10 and y limit 5, a feature from (5, 2) to (6,
    // 10) is released, while one reaching z 11 stays.
    return (feature.Top()->z <= heightLimit && feature.Top()->y >= yLimit && feature.Bottom()->y >= yLimit) ? 1 : 0;
}

S_PPWCPoint* FindFaceTopScanner::OuterPoint(const S_PPWCFeature& feature)
{
    return feature.Bottom()->y < feature.Top()->y ? feature.Bottom() : feature.Top();
}

void FindFaceTopScanner::Reset()
{
    candidate = nullptr;
    candidatePoint = nullptr;
}

int FindFaceTopScanner::Scan(S_PPWCFeatureNode* node)
{
    const S_PPWCFeature& face = node->feature;
    if (!face.IsFace())
        return 0;
    S_PPWCPoint* point = OuterPoint(face);
    bool consider = false;
    // A face with tag 1 outranks other tags whatever its y. Within the same rank the smaller outer
    // y wins, and a tie keeps the earlier face.
    if (candidate == nullptr)
        consider = true;
    else if (face.tag == 1 && candidate->feature.tag != 1)
        consider = true;
    else if (face.tag != 1 && candidate->feature.tag == 1)
        consider = false;
    else
        consider = point->y < candidatePoint->y;
    if (!consider)
        return 0;
    // Equal heights would divide by zero. A rejected face leaves the previous candidate in place:
    // with the anchor at (0, 0) and a limit of 0.2, point (1, 10) passes at 0.1 and (3, 10) fails
    // at 0.3.
    if (point->z == anchor.z || std::fabs((point->y - anchor.y) / (point->z - anchor.z)) > maxSlope)
        return 0;
    candidate = node;
    candidatePoint = point;
    found = true;
    return 0;
}

void SlantedFaceRunScanner::Reset()
{
    runStart = runEnd = nullptr;
    inRun = false;
}

int SlantedFaceRunScanner::Scan(S_PPWCFeatureNode* node)
{
    const S_PPWCFeature& face = node->feature;
    if (!inRun) {
        // Before the run starts, unsuitable faces are skipped and a non-face stops the walk. The
        // slope limit applies to the first face of the run alone.
        if (!face.IsFace())
            return kStop;
        if (face.tag != 2 || face.Bottom()->y < face.Top()->y || std::fabs(FeatureSlope(face)) <= maxSlope)
            return 0;
        runStart = node;
        inRun = true;
    } else if (!face.IsFace() || face.tag != 2 || face.Bottom()->y < face.Top()->y) {
        return kStop;
    }
    runEnd = node;
    // This is evaluated again for each face added, so the last face of the run decides. A run
    // starting with top y 4 succeeds if its last bottom y is 4 or more.
    found = runEnd->feature.Bottom()->y >= runStart->feature.Top()->y;
    return 0;
}
