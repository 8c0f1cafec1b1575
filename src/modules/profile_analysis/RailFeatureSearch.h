// The four searches that find the rail in a loaded profile: the features of the area window, the features
// of the top window one reference rail height above, the point that tops the rail face, and the height
// point at the foot of the rail. Each runs at most once per loaded profile.
#pragma once

#include "PPWCFeature.h"
#include "PPWCOptions.h"

#include <vector>

class C_PPWCFeatureList;
struct S_PPWCFeatureNode;

// Fills the area list over the heights zMin to zMax and joins its near-vertical faces.
void FindAreaFeatures(const S_PPWCPointBuffer& buffer, C_PPWCFeatureList& areaList,
                      const std::vector<S_PPWCFinderConfig>& areaConfigurations, const S_PPWCOptions& options,
                      double zMin, double zMax);
// Fills the top list over the window above the height point (or, without it, the face point).
void FindTopWindowFeatures(const S_PPWCPointBuffer& buffer, C_PPWCFeatureList& topList,
                           const std::vector<S_PPWCFinderConfig>& topConfigurations, const S_PPWCOptions& options,
                           const S_PPWCPoint* heightPoint, const S_PPWCPoint* facePoint, double areaSpan);
// The outer point of the face chosen from the top list, or none.
S_PPWCPoint* FindFaceTop(C_PPWCFeatureList& topList, const S_PPWCPoint& anchor, double maxSlope);
// The height point below the chosen face r of the area list, or none. Culls the area list.
S_PPWCPoint* FindHeightPoint(const S_PPWCPointBuffer& buffer, C_PPWCFeatureList& areaList,
                             S_PPWCFeatureNode* chosenFace, const S_PPWCOptions& options, double zMin);
