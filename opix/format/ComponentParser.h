// A reader of one family of data-format documents: it says whether it reads a document (by its normalised
// root tag, valuetype, name and version) and builds one Component from each "COMPONENT" element.
#pragma once

#include <QDomNode>

#include <string>

namespace opix {

class Component;

class ComponentParser {
public:
    virtual bool accept(const std::string& rootTag, const std::string& valueType, const std::string& name,
                        const std::string& version) const = 0;
    // A new component owned by the caller, or null when the element is rejected. A component-level
    // parameter that does not convert leaves as ParameterConversionError.
    virtual Component* parse(const QDomNode& node) const = 0;
    virtual ~ComponentParser() = default;
};

} // namespace opix
