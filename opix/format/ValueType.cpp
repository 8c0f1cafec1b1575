// Value type of a sub-component's value-type text.
#include "opix/ValueType.h"

#include <cctype>
#include <string>

namespace opix {

ValueType stringToValueType(const char* text)
{
    std::string upper(text != nullptr ? text : "");
    for (char& c : upper) {
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values other than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    static const struct {
        const char* name;
        ValueType type;
    } kNames[] = {
        {"BYTE", BYTE},   {"WORD", WORD},   {"DWORD", DWORD}, {"FLOAT", FLOAT},
        {"INT", INT},     {"FLOATFLOAT", FLOATFLOAT}, {"RGB1", RGB1}, {"RGB2", RGB2},
    };
    for (const auto& entry : kNames) {
        // The whole text must match: "float" gives FLOAT and "FloatFloat" gives FLOATFLOAT, but
        // "float " with a trailing space, like an empty or null text, gives UNKNOWN.
        if (upper == entry.name) {
            return entry.type;
        }
    }
    return UNKNOWN;
}

} // namespace opix
