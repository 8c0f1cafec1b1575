// Reads a version 0 camera range reply ("QTRDATA", valuetype "SCAN", no version): the reply gives the
// window of the sensor that is read out, from which a rectangular field of view in pixels is derived.
#pragma once

#include "ComponentParser.h"

namespace opix {

class CameraRangeFormatParserV0 : public ComponentParser {
public:
    bool accept(const std::string& rootTag, const std::string& valueType, const std::string& name,
                const std::string& version) const override;
    Component* parse(const QDomNode& node) const override;
};

} // namespace opix
