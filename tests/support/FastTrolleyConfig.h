// The configuration edit that makes the simulated trolley of the shipped data folder many times faster, free
// of any test framework so that the tests (FastTrolley.h) and the core benchmark make the same trolley.
#pragma once

#include <regex>
#include <string>

namespace realcore {

// Sets the text that the pattern's first group matches; false (and the pattern in missing) when the
// configuration lacks it.
inline bool SetMatchInConfig(std::string& text, const std::string& pattern, const std::string& value,
                             std::string& missing)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) {
        missing = pattern;
        return false;
    }
    text.replace(static_cast<std::size_t>(match.position(1)), static_cast<std::size_t>(match.length(1)), value);
    return true;
}

// A card sample each millisecond and each encoder count 1 cm: 40 steps a second in place of some 3.6, with
// no speed limit in the way. A step still spans 25 card samples, so the cameras, which start a few
// milliseconds after the card on a loaded machine, have a record within the first step. False, naming the
// setting that the configuration lacks, when the text is not the shipped configuration's.
inline bool MakeTrolleyFast(std::string& text, std::string& missing)
{
    if (!SetMatchInConfig(
            text, "Name=\"BRX01\"[^>]*>\\s*<Func>[^<]*</Func>\\s*<Sampling domain=\"TIME\" Units=\"Hz\">([^<]*)<",
            "1000", missing))
        return false;
    for (const char* channel : {"0", "1"})
        if (!SetMatchInConfig(text,
                              std::string("ChanSource=\"irc\" Mode=\"KQ\">") + channel + "</ChanNum>\\s*<k>([^<]*)</k>",
                              "0.01", missing))
            return false;
    for (const char* limit : {"WarnSpeed", "OverSpeed"}) {
        const std::string constant = std::string("<Constant Name=\"") + limit + "\" Units=";
        if (!SetMatchInConfig(text, constant + "\"([^\"]*)\"", "km/h", missing))
            return false;
        if (!SetMatchInConfig(text, constant + "\"km/h\">([^<]*)<", "100000", missing))
            return false;
    }
    return true;
}

}  // namespace realcore
