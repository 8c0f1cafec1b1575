// One pass of configured finders over a stretch of the point buffer: each configuration in order searches
// the gaps that the features already listed leave, so later configurations only fill what earlier ones
// left, and the list stays in search order.
#pragma once

#include "PPWCFeature.h"

#include <vector>

class C_PPWCFeatureList;

// Returns the number of features found (a feature that finds the list's pool empty is dropped).
int RunFinders(const std::vector<S_PPWCFinderConfig>& configurations, C_PPWCFeatureList& list, S_PPWCPoint* from,
               S_PPWCPoint* to);
