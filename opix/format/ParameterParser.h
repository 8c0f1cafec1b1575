// Recognises one named parameter element and stores its value.
#pragma once

#include <QDomNode>

#include <string>

namespace opix {

class ParameterParser {
public:
    // False when node is not this parameter; otherwise stores the value and returns true, or throws
    // ParameterConversionError when the text holds no value of the parameter's type.
    virtual bool parse(const QDomNode& node) = 0;
    virtual std::string name() const = 0;
    virtual ~ParameterParser() = default;
};

} // namespace opix
