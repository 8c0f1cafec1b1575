// The stretches of steps the operator was told hold the values of card samples taken after them (their own samples
// were lost to the card), read from the notifications a GUI received.
#pragma once

#include "GuiOperator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace realcore {

// A stretch of steps told: the steps first to last, both included, and the words it was told in.
struct ToldStretch {
    long first = 0;
    long last = 0;
    std::string words;
};

// Every such stretch told from the fromLine-th notification on, on a track of steps of that length. A stretch runs
// from the start of its first step to the end of its last, and the count told must say as many steps.
inline std::vector<ToldStretch> ToldStretches(const GuiOperator& gui, std::size_t fromLine, double stepMetres)
{
    const std::regex notice("^The steps (from ([0-9.]+) m to ([0-9.]+) m \\(([0-9]+) steps?\\)) hold the values of "
                            "card samples taken after them: their own samples were lost\\.");
    std::vector<ToldStretch> stretches;
    const std::vector<std::string>& lines = gui.Notifications();
    for (std::size_t i = fromLine; i < lines.size(); ++i) {
        std::smatch match;
        if (!std::regex_search(lines[i], match, notice))
            continue;
        const long from = std::lround(std::stod(match[2]) / stepMetres);
        const long to = std::lround(std::stod(match[3]) / stepMetres);
        EXPECT_EQ(std::stol(match[4]), to - from) << lines[i];
        stretches.push_back({from, to - 1, match[1]});
    }
    return stretches;
}

inline bool IsInATold(const std::vector<ToldStretch>& stretches, long step)
{
    for (const ToldStretch& stretch : stretches)
        if (stretch.first <= step && step <= stretch.last)
            return true;
    return false;
}

}  // namespace realcore
