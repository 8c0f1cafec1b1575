// Reads a "worldrangetraits3d" element of the library's own format into WorldRangeTraits3D; each parameter
// is taken from its first occurrence, a missing one keeps its starting value.
#pragma once

#include "TraitsParser.h"

namespace opix {

class WorldRangeTraits3DParser : public TraitsParser {
public:
    WorldRangeTraits3DParser();
    Traits* parse(const QDomElement& element) const override;
};

} // namespace opix
