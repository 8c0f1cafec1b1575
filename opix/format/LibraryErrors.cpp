// The three exceptions that may leave the library. Their destructors are defined here so that their
// vtables and typeinfo live in the library and a caller catches them by type.
#include "opix/ImageFormatError.h"
#include "opix/ParameterConversionError.h"
#include "opix/StringHandleError.h"

namespace opix {

StringHandleError::StringHandleError(const std::string& message) : std::runtime_error(message) {}
StringHandleError::~StringHandleError() = default;

ParameterConversionError::ParameterConversionError(const std::string& parameterName)
    : std::runtime_error("Error converting value of parameter: " + parameterName)
{
}
ParameterConversionError::~ParameterConversionError() = default;

ImageFormatError::ImageFormatError(const std::string& message) : std::runtime_error(message) {}
ImageFormatError::~ImageFormatError() = default;

} // namespace opix
