// What the text of a GGA sentence says, read with plain string handling and integer arithmetic: the
// oracle for the GPS records the core stores (fix quality; latitude, longitude and altitude times 10^7,
// truncated toward zero, negative for south and west), independent of the parser under test.
#pragma once

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace ggatext {

// A decimal text times 10^7, truncated toward zero.
inline int64_t DecimalTimes1e7(const std::string& text, bool negative)
{
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    fraction = (fraction + "0000000").substr(0, 7);
    const int64_t value = std::stoll(whole.empty() ? "0" : whole) * 10000000 + std::stoll(fraction);
    return negative ? -value : value;
}

// The comma-separated fields of a sentence up to its '*'; field 0 is "$GPGGA".
inline std::vector<std::string> Fields(const std::string& sentence)
{
    std::vector<std::string> fields;
    std::stringstream stream(sentence.substr(0, sentence.find('*')));
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    return fields;
}

// Where the line's GGA sentence starts, whichever satellite system's talker sent it; npos without one.
inline size_t GgaStart(const std::string& line)
{
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("\\$(GP|GN|GL|GA|GB|BD)GGA,")))
        return std::string::npos;
    return static_cast<size_t>(match.position(0));
}

struct GgaValues {
    int quality;
    int64_t latitude;
    int64_t longitude;
    int64_t altitude;
    bool operator==(const GgaValues& other) const
    {
        return quality == other.quality && latitude == other.latitude && longitude == other.longitude &&
               altitude == other.altitude;
    }
    bool operator<(const GgaValues& other) const
    {
        if (quality != other.quality)
            return quality < other.quality;
        if (latitude != other.latitude)
            return latitude < other.latitude;
        if (longitude != other.longitude)
            return longitude < other.longitude;
        return altitude < other.altitude;
    }
};

// The values of the GGA sentence that starts the text; empty fields read as 0.
inline GgaValues ValuesOf(const std::string& gga)
{
    std::vector<std::string> f = Fields(gga);
    f.resize(10);
    const std::string& altitude = f[9];
    const bool below = !altitude.empty() && altitude[0] == '-';
    return {std::stoi(f[6].empty() ? "0" : f[6]), DecimalTimes1e7(f[2], f[3] == "S"),
            DecimalTimes1e7(f[4], f[5] == "W"), DecimalTimes1e7(below ? altitude.substr(1) : altitude, below)};
}

}  // namespace ggatext
