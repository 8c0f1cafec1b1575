// Escaping of texts and attribute values in XML that the library writes by hand.
#pragma once

#include <string>

namespace prmutils {

// & < > " ' become their entity references; everything else is copied.
inline std::string escapeXml(const std::string& text)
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
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace prmutils
