// Raised when a parameter of a data-format text does not hold a value of its type; its text is
// "Error converting value of parameter: " followed by the parameter's upper-cased name. It leaves
// DataFormat::init (and everything that reads a format text) so the caller learns which value is wrong.
#pragma once

#include "Export.h"

#include <stdexcept>
#include <string>

namespace opix {

class OPIX_EXPORT ParameterConversionError : public std::runtime_error {
public:
    explicit ParameterConversionError(const std::string& parameterName);
    ~ParameterConversionError() override;
};

} // namespace opix
