// Reads a version 0 camera image reply ("QTRDATA", valuetype "IMAGE", no version): the window of the
// sensor gives the image's size and offsets.
#pragma once

#include "ComponentParser.h"

namespace opix {

class CameraImageFormatParserV0 : public ComponentParser {
public:
    bool accept(const std::string& rootTag, const std::string& valueType, const std::string& name,
                const std::string& version) const override;
    Component* parse(const QDomNode& node) const override;
};

} // namespace opix
