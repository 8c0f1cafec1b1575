// Reads the library's own data format, version 1 ("opix_data_format"): per component its "height", at most
// one traits element and its "subcomponent" elements. Any other child of a component is taken for traits,
// which is why the writer puts the component's parameters before its traits element.
#pragma once

#include "ComponentParser.h"

namespace opix {

class SubComponent;

class OpixDataFormatParserV1 : public ComponentParser {
public:
    bool accept(const std::string& rootTag, const std::string& valueType, const std::string& name,
                const std::string& version) const override;
    Component* parse(const QDomNode& node) const override;

    // A new sub-component from a "subcomponent" element; throws std::runtime_error "not a subcomponent" for
    // another tag and ParameterConversionError for a size or width that does not convert.
    static SubComponent* parseSubComponent(const QDomElement& element);
};

} // namespace opix
