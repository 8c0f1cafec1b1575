#include "PPWCRunFinders.h"

#include "PPWCFeatureFinder.h"
#include "PPWCFeatureList.h"


namespace {
// Every search of one gap, each found feature inserted before the node that ends the gap.
int SearchGap(C_PPWCFeatureFinder& finder, C_PPWCFeatureList& list, S_PPWCFeatureNode* endNode,
              S_PPWCPoint* start, S_PPWCPoint* end)
{
    int found = 0;
    S_PPWCFeature feature;
    while (finder.Find(start, end, feature)) {
        if (list.InsertBefore(endNode, feature))
            ++found;
        // A feature that ends where its search began would search the same stretch for ever.
        if (feature.second == start)
            break;
        start = feature.second;
        feature = S_PPWCFeature{};
    }
    return found;
}
}  // namespace

namespace {
// The gaps of the list in order: before the first feature, between features, after the last one.
int RunFinder(C_PPWCFeatureFinder& finder, C_PPWCFeatureList& list, S_PPWCPoint* from, S_PPWCPoint* to)
{
    int found = 0;
    S_PPWCPoint* gapStart = from;
    for (S_PPWCFeatureNode* node = list.Head();; node = node->next) {
        if (gapStart == to)
            break;
        S_PPWCPoint* gapEnd = node != nullptr ? node->feature.first : to;
        found += SearchGap(finder, list, node, gapStart, gapEnd);
        if (node == nullptr)
            break;
        gapStart = node->feature.second;
    }
    return found;
}
}  // namespace

int RunFinders(const std::vector<S_PPWCFinderConfig>& configurations, C_PPWCFeatureList& list, S_PPWCPoint* from,
               S_PPWCPoint* to)
{
    int found = 0;
    for (const S_PPWCFinderConfig& c : configurations) {
        // Finders live on the stack: a steady run of profiles allocates nothing.
        switch (c.kind) {
        case FeatureEdge: {
            C_PPWCFindEdge finder(c.tag, c.p1, c.p2, c.p3, c.p4);
            found += RunFinder(finder, list, from, to);
            break;
        }
        case FeatureFace: {
            C_PPWCFindFace finder(c.tag, c.p1, c.p2, c.p3, c.p4);
            found += RunFinder(finder, list, from, to);
            break;
        }
        case FeatureArch: {
            C_PPWCFindArch finder(c.tag, c.p1, c.p2, c.p3, c.p4);
            found += RunFinder(finder, list, from, to);
            break;
        }
        case FeatureMonotone: {
            C_PPWCFindMonotone finder(c.tag, c.p1, c.p2, c.p3, c.p4);
            found += RunFinder(finder, list, from, to);
            break;
        }
        default:
            break;
        }
    }
    return found;
}
