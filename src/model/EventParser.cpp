/*
 * Supplies the base behaviour of event parsers: the three parse methods throw until a derived
 * class overrides them, while the two hexadecimal conversions work as they are.
 */
#include "EventParser.h"

#include "core/ZavException.h"

#include <cctype>

namespace {

// Being noreturn, it lets the bool methods below end without a return value.
[[noreturn]] void NotImplemented()
{
    throw ZavModelException("CEventParser - Not implemented");
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool CEventParser::ParseBuffer(CDataEvent*, const char*, int)
{
    NotImplemented();
}

bool CEventParser::ParseEvent(CDataEvent*, const pugi::xml_node&)
{
    NotImplemented();
}

bool CEventParser::Parse(CDataEvent*, const std::string&)
{
    NotImplemented();
}

std::string CEventParser::CodeToHex(const unsigned char* bytes, int length) const
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<size_t>(length > 0 ? length * 2 : 0));
    for (int i = 0; i < length; ++i) {
        // High half first: the byte 0x3C becomes "3C".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool CEventParser::HexToCode(const std::string& text, char* buffer, int& size) const
{
    if (buffer == nullptr)
        throw ZavRuntimeException("CEventParser - invalid handler!");
    const int capacity = size;
    for (int i = 0;; ++i) {
        const size_t at = static_cast<size_t>(2 * i);
        // The size is changed only here, on success; an empty text succeeds at once with size 0.
        if (at >= text.size()) {
            size = i;
            return true;
        }
        // The last pair of an odd-length text is a single digit.
        int value = 0;
        // "ABC" gives the bytes 0xAB and 0x0C.
        for (size_t k = at; k < at + 2 && k < text.size(); ++k) {
            const int digit = HexDigit(text[k]);
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        // Checked after the pair is decoded, so a text that exactly fills the buffer passes, and a
        // bad digit just past the capacity returns false and does not throw. Bytes written before
        // either failure stay in the buffer.
        if (i >= capacity)
            throw ZavRuntimeException("CEVentParser - small data buffer!");
        buffer[i] = static_cast<char>(value & 0xFF);
    }
}
