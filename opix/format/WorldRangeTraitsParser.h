// Reads a "worldrangetraits" element of the library's own format into WorldRangeTraits; each parameter
// is taken from its first occurrence, a missing one keeps its starting value.
#pragma once

#include "TraitsParser.h"

namespace opix {

class WorldRangeTraitsParser : public TraitsParser {
public:
    WorldRangeTraitsParser();
    Traits* parse(const QDomElement& element) const override;
};

} // namespace opix
