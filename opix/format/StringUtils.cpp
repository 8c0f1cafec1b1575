// The control protocol's 4-byte codec and the name helpers.
#include "opix/StringUtils.h"

#include <cctype>

namespace opix {

uint32_t stringToU32(const std::string& bytes)
{
    // A datagram cut short brings fewer than four bytes; only the bytes present are read.
    const size_t count = bytes.size() < 4 ? bytes.size() : 4;
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

std::string u32ToString(uint32_t value)
{
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
    return bytes;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

void trim(std::string& text)
{
    static const char* const kBlanks = " \t\n\r";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return;
    }
    const size_t last = text.find_last_not_of(kBlanks);
    text = text.substr(first, last - first + 1);
}

} // namespace opix
