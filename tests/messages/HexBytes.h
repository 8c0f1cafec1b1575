// Byte strings written as hex text, for golden wire bytes in tests: "0A 01 61" <-> "\x0A\x01a".
#pragma once

#include <cstdio>
#include <string>

namespace HexBytes {

// Pairs of hex digits; blanks between them are ignored.
inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    std::string pair;
    for (char c : hex) {
        if (c == ' ') {
            continue;
        }
        pair += c;
        if (pair.size() == 2) {
            bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
            pair.clear();
        }
    }
    return bytes;
}

// Upper-case pairs separated by blanks.
inline std::string ToHex(const std::string& bytes)
{
    std::string hex;
    char pair[4];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", c);
        hex += (hex.empty() ? "" : " ") + std::string(pair);
    }
    return hex;
}

}  // namespace HexBytes
