// The kind of value a sub-component holds, derived from its value-type text. The value type does not fix a
// byte count: a sub-component's bytes come from its stated size.
#pragma once

#include "Export.h"

#include <cstdint>

namespace opix {

enum ValueType : int32_t {
    BYTE = 0,       // unsigned 8-bit
    WORD = 1,       // unsigned 16-bit
    DWORD = 2,      // unsigned 32-bit
    INT = 3,        // signed 32-bit
    FLOAT = 4,      // 32-bit IEEE float
    FLOATFLOAT = 5, // untyped access only
    UNKNOWN = 6,    // any other text; untyped access only
    RGB1 = 7,       // untyped access only
    RGB2 = 8,       // read as unsigned 32-bit
};

// Upper-cases the whole text (no trimming) and compares it with the known names; anything else is UNKNOWN.
OPIX_EXPORT ValueType stringToValueType(const char* text);

} // namespace opix
