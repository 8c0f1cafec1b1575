// Reads a "sensorrangetraits" element of the library's own format into SensorRangeTraits; each parameter
// is taken from its first occurrence, a missing one keeps its starting value.
#pragma once

#include "TraitsParser.h"

namespace opix {

class SensorRangeTraitsParser : public TraitsParser {
public:
    SensorRangeTraitsParser();
    Traits* parse(const QDomElement& element) const override;
};

} // namespace opix
