// Small string helpers of the library: the 4-byte little-endian codec of the camera control protocol, a
// case-blind comparison for names and trimming of parameter path elements.
#pragma once

#include "Export.h"

#include <cstdint>
#include <string>

namespace opix {

// Value of the first four bytes, byte 0 least significant; later bytes are ignored. A shorter string (a
// truncated datagram) gives the value of the bytes it has, the missing high bytes taken as zero.
OPIX_EXPORT uint32_t stringToU32(const std::string& bytes);

// Exactly four bytes, least significant first.
OPIX_EXPORT std::string u32ToString(uint32_t value);

// Same length and equal byte by byte after toupper in the classic locale.
OPIX_EXPORT bool equalsNoCase(const std::string& a, const std::string& b);

// Removes leading and trailing blanks, tabs, line feeds and carriage returns; a text made only of them
// stays as it is.
OPIX_EXPORT void trim(std::string& text);

} // namespace opix
