// The simulated trolley of the shipped data folder made many times faster, for tests that need more steps
// than the main ring holds (400) within a few seconds.
#pragma once

#include "CoreDataFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace realcore {

// Sets the text that the pattern's first group matches; fails the test when the configuration lacks it.
inline void SetInConfig(std::string& text, const std::string& pattern, const std::string& value)
{
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex(pattern))) << "no " << pattern << " in the configuration";
    text.replace(static_cast<std::size_t>(match.position(1)), static_cast<std::size_t>(match.length(1)), value);
}

// The simulated trolley many times faster (a card sample each millisecond, each encoder count 1 cm: 40
// steps a second) and no speed limit in its way. A step still spans 25 card samples, so the cameras, which
// start a few milliseconds after the card on a loaded machine, have a record within the first step.
inline void RunFast(const CoreDataFolder& folder)
{
    std::string text = folder.ReadConfig();
    ASSERT_NO_FATAL_FAILURE(
        SetInConfig(text, "Name=\"BRX01\"[^>]*>\\s*<Func>[^<]*</Func>\\s*<Sampling domain=\"TIME\" Units=\"Hz\">([^<]*)<",
                    "1000"));
    for (const char* channel : {"0", "1"})
        ASSERT_NO_FATAL_FAILURE(SetInConfig(
            text, std::string("ChanSource=\"irc\" Mode=\"KQ\">") + channel + "</ChanNum>\\s*<k>([^<]*)</k>", "0.01"));
    for (const char* limit : {"WarnSpeed", "OverSpeed"}) {
        ASSERT_NO_FATAL_FAILURE(SetInConfig(text, std::string("<Constant Name=\"") + limit + "\" Units=\"([^\"]*)\"", "km/h"));
        ASSERT_NO_FATAL_FAILURE(
            SetInConfig(text, std::string("<Constant Name=\"") + limit + "\" Units=\"km/h\">([^<]*)<", "100000"));
    }
    folder.WriteConfig(text);
}

}  // namespace realcore
