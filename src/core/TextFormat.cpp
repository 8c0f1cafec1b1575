#include "TextFormat.h"

#include "Utf8Text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace TextFormat {

namespace {

std::string FormatNonFinite(double value)
{
    if (std::isnan(value))
        return "nan";
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string FormatDouble(double value)
{
    if (!std::isfinite(value))
        return FormatNonFinite(value);
    char text[40];
    std::snprintf(text, sizeof text, "%.16g", value);
    // Sixteen digits keep the files as they have always been; where they give back another double (or
    // overflow, as near the largest double), the seventeenth makes the text read back exactly.
    if (std::strtod(text, nullptr) == value)
        return text;
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string FormatExponent3(double value, int digitsAfterPoint)
{
    if (!std::isfinite(value))
        return FormatNonFinite(value);
    char text[64];
    std::snprintf(text, sizeof text, "%.*E", digitsAfterPoint, value);
    std::string result(text);
    // glibc writes at least two exponent digits; the files carry three.
    const std::string::size_type e = result.find('E');
    std::string digits = result.substr(e + 2);
    while (digits.size() < 3)
        digits.insert(0, "0");
    return result.substr(0, e + 2) + digits;
}

namespace {

std::string Escape(const std::string& text, bool attribute)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        // A reader turns a written CR (alone or before LF) into LF: only the reference reads back as CR.
        case '\r': escaped += "&#13;"; break;
        // In an attribute value a reader turns a written TAB or LF into a space.
        case '\t': escaped += attribute ? "&#9;" : "\t"; break;
        case '\n': escaped += attribute ? "&#10;" : "\n"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string XmlEscape(const std::string& text)
{
    return Escape(text, false);
}

std::string XmlEscapeAttribute(const std::string& text)
{
    return Escape(text, true);
}

bool HasControlCharacter(const std::string& text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f)
            return true;
    }
    return false;
}

bool IsXmlStorable(const std::string& text)
{
    return !HasControlCharacter(text) && Utf8Text::IsValid(text);
}

}  // namespace TextFormat
