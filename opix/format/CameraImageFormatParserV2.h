// Reads a version 2 camera image reply ("QTRDATA", valuetype "IMAGE", version "2"): HEIGHT rows of
// WIDTH pixels whose offsets on the sensor are the first corner of the field of view.
#pragma once

#include "ComponentParser.h"

namespace opix {

class CameraImageFormatParserV2 : public ComponentParser {
public:
    bool accept(const std::string& rootTag, const std::string& valueType, const std::string& name,
                const std::string& version) const override;
    Component* parse(const QDomNode& node) const override;
};

} // namespace opix
