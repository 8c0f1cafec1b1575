// Reads a version 2 camera range reply ("QTRDATA", valuetype "SCAN", version "2"): the reply states
// the field of view, origin and scales itself, which become the component's sensor range traits.
#pragma once

#include "ComponentParser.h"

namespace opix {

class CameraRangeFormatParserV2 : public ComponentParser {
public:
    bool accept(const std::string& rootTag, const std::string& valueType, const std::string& name,
                const std::string& version) const override;
    Component* parse(const QDomNode& node) const override;
};

} // namespace opix
