/*
 * Finds the rail by running configured finders over height windows of the point buffer and then
 * letting scanners join, choose or cull the features found. The area list comes first; a face
 * chosen from it leads to the height point, which in turn places the top window, with the face
 * point as a substitute. Windows are searched from their upper end downwards, so the lists run
 * from high to low. The lists belong to the caller and are refilled or culled in place.
 */
#include "RailFeatureSearch.h"

#include "FeaturesScanner.h"
#include "PPWCFeatureFinder.h"
#include "PPWCFeatureGeometry.h"
#include "PPWCFeatureList.h"
#include "PPWCPointSearch.h"
#include "PPWCRunFinders.h"

#include <cmath>

namespace {
// The run of the height-point search ends at a jump in height of more than this between points on
// either side of invalid points.
constexpr double kMonotoneGapHeight = 0.001;
constexpr double kMonotoneBackStep = 0.2;
constexpr double kTailGapHeight = 0.002;
}  // namespace

void FindAreaFeatures(const S_PPWCPointBuffer& buffer, C_PPWCFeatureList& areaList,
                      const std::vector<S_PPWCFinderConfig>& areaConfigurations, const S_PPWCOptions& options,
                      double zMin, double zMax)
{
    // Clearing before the range test leaves an empty list, not the features of an earlier profile,
    // when the window misses the profile.
    areaList.Clear();
    const S_PPWCRange range = FindRangeByZ(buffer, zMin, zMax);
    if (!range.IsFound())
        return;
    RunFinders(areaConfigurations, areaList, range.upper, range.lower);
    // The joiner works on the finished list, and receives the tag 1 that FindHeightPoint later
    // looks for to recognise a vertical face.
    JoinVerticalFacesScanner joiner(areaList, options.VerticalFaceMaxSlope, options.FaceTolerance, 1);
    FeaturesScanner::Run(joiner, areaList.Head(), nullptr);
}

void FindTopWindowFeatures(const S_PPWCPointBuffer& buffer, C_PPWCFeatureList& topList,
                           const std::vector<S_PPWCFinderConfig>& topConfigurations, const S_PPWCOptions& options,
                           const S_PPWCPoint* heightPoint, const S_PPWCPoint* facePoint, double areaSpan)
{
    topList.Clear();
    const S_PPWCPoint* base = heightPoint != nullptr ? heightPoint : facePoint;
    if (base == nullptr)
        return;
    const double window = options.RailTopWindowHeight;
    const double zHigh = base->z + options.ReferenceRailHeight + window / 2.0;
    // With a window of 10, a reference height of 150 and a height point at z 100, the window is
    // 245 to 255. From a face point at 100 and an areaSpan of 40 it is 205 to 255: the upper end
    // stays and the lower end moves down by the span.
    const double zLow = heightPoint != nullptr ? zHigh - window : zHigh - window - areaSpan;
    const S_PPWCRange range = FindRangeByZ(buffer, zLow, zHigh);
    if (range.IsFound())
        RunFinders(topConfigurations, topList, range.upper, range.lower);
}

S_PPWCPoint* FindFaceTop(C_PPWCFeatureList& topList, const S_PPWCPoint& anchor, double maxSlope)
{
    FindFaceTopScanner scanner(topList, anchor, maxSlope);
    FeaturesScanner::Run(scanner, topList.Head(), nullptr);
    return scanner.candidate != nullptr ? FindFaceTopScanner::OuterPoint(scanner.candidate->feature) : nullptr;
}

S_PPWCPoint* FindHeightPoint(const S_PPWCPointBuffer& buffer, C_PPWCFeatureList& areaList,
                             S_PPWCFeatureNode* chosenFace, const S_PPWCOptions& options, double zMin)
{
    if (chosenFace == nullptr)
        return nullptr;
    const S_PPWCFeature face = chosenFace->feature;
    const double radius = options.RailBottomEdgeRadius;
    // The cull changes the caller's list before the walks below. Both walks need the node of
    // chosenFace, so it has to be still linked afterwards.
    CullFeaturesScanner culler(areaList, face.Bottom()->z, face.Bottom()->y + radius);
    FeaturesScanner::Run(culler, areaList.Head(), nullptr);

    S_PPWCFeatureNode* vertical = nullptr;
    // This keeps the last vertical face before the chosen one; the next loop replaces it when the
    // chosen face or a later one is vertical too.
    for (S_PPWCFeatureNode* node = areaList.Head(); node != nullptr && node != chosenFace; node = node->next)
        if (node->feature.IsFace() && node->feature.tag == 1)
            vertical = node;
    for (S_PPWCFeatureNode* node = chosenFace; node != nullptr; node = node->next) {
        if (!node->feature.IsFace())
            continue;
        if (node->feature.tag == 1)
            vertical = node;
        // An edge directly after a face, from the chosen face on, settles the height point at
        // once, and the slanted run and the fallback searches are not tried.
        if (node->next != nullptr && node->next->feature.kind == FeatureEdge)
            return node->next->feature.first;
    }

    if (vertical != nullptr) {
        SlantedFaceRunScanner run(areaList, options.RailMaxSlope);
        if (FeaturesScanner::Run(run, vertical, nullptr)) {
            S_PPWCPoint* runBottom = run.runEnd->feature.Bottom();
            S_PPWCPoint* runTop = run.runStart->feature.Top();
            const double slope = PointSlope(runBottom, vertical->feature.Bottom());
            if (slope <= options.RailMaxSlope)
                return runBottom;
            // A run steeper than the allowed slope is judged by its size. With a radius of 10 the
            // limit is 15: a run 20 high gives its top, one 12 high and 8 wide gives its bottom.
            const double limit = 1.5 * radius;
            if (runTop->z - runBottom->z > limit || std::fabs(runTop->y - runBottom->y) > limit)
                return runTop;
            return runBottom;
        }
    }
    if (vertical == nullptr)
        return nullptr;

    S_PPWCPoint* from = vertical->feature.second;
    // The vertical face's end is the upper bound here, so the search goes from it towards the
    // start of the buffer, down to the point nearest zMin.
    S_PPWCPoint* to = FindNearestByZ(buffer, zMin, buffer.First(), from);
    S_PPWCFeature found;
    C_PPWCFindMonotone monotone(0, radius * 0.25, 1.0, kMonotoneGapHeight, kMonotoneBackStep);
    // The monotone run has precedence; the tail is tried over the same stretch when no run is
    // found.
    if (monotone.Find(from, to, found))
        return found.second;
    // The tail's gap width is not a setting: a gap wider sideways than a tail may spread cannot be part of it.
    C_PPWCFindTail tail(0, options.RailTailMaxWidth, options.RailTailMaxHeight, kTailGapHeight,
                        options.RailTailMaxWidth);
    if (tail.Find(from, to, found))
        return found.second;
    return nullptr;
}
