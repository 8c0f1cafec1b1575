// Reads a "imagetraits" element of the library's own format into ImageTraits; each parameter
// is taken from its first occurrence, a missing one keeps its starting value.
#pragma once

#include "TraitsParser.h"

namespace opix {

class ImageTraitsParser : public TraitsParser {
public:
    ImageTraitsParser();
    Traits* parse(const QDomElement& element) const override;
};

} // namespace opix
