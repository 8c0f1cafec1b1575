// A parameter parser for one value type (unsigned 32-bit, text or float) writing into a target it does not
// own. The value is read from the start of the element's simplified text with the C++ stream rules of the
// classic locale, so "12 mm" reads as 12 and "mm pixels" as the text "mm". An unsigned value with a minus
// sign or beyond 32 bits, and a float beyond its range, do not convert.
#pragma once

#include "ParameterParser.h"

#include <cstdint>
#include <string>

namespace opix {

template <typename T>
class TypedPrmParser : public ParameterParser {
public:
    // The name is kept upper-cased.
    TypedPrmParser(T* target, const std::string& name);

    bool parse(const QDomNode& node) override;
    std::string name() const override;

private:
    T* m_target;
    std::string m_name;
};

extern template class TypedPrmParser<uint32_t>;
extern template class TypedPrmParser<std::string>;
extern template class TypedPrmParser<float>;

} // namespace opix
