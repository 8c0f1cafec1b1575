// How the resamplers reduce the samples of one step of a signal to one value. The code is stored in each
// signal and written into cfg_zav.xml and header.xml as its keyword; what each kind computes is the
// resamplers' business.
#pragma once

#include <cstdint>
#include <string>

enum AggregationKind : int32_t {
    AGGREGATION_MIN = 0,
    AGGREGATION_MAX = 1,
    AGGREGATION_AVG = 2,
    AGGREGATION_OR = 3,
    AGGREGATION_IRC = 4,
    AGGREGATION_COPY = 5,
    AGGREGATION_LAST = 6,
    AGGREGATION_TQS = 7,
    AGGREGATION_VNX = 8,
    AGGREGATION_AND = 9,
};

// The keyword of a code ("min", "max", ...); "unknown" for any other code.
std::string AggregationToText(int32_t kind);
// The code of a keyword (exact, case-sensitive); false for any other text.
bool AggregationFromText(const std::string& text, int32_t& kind);
// Every keyword, in the order of the codes, joined by ", ": the words for a text that is none of them.
std::string ListAggregations();
