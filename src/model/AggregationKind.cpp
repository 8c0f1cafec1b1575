#include "AggregationKind.h"

namespace {

const char* const kKeywords[] = {"min", "max", "avg", "or", "irc", "copy", "last", "tqs", "vnx", "and"};
const int32_t kKindCount = static_cast<int32_t>(sizeof kKeywords / sizeof kKeywords[0]);

}  // namespace

std::string AggregationToText(int32_t kind)
{
    return (kind >= 0 && kind < kKindCount) ? kKeywords[kind] : "unknown";
}

bool AggregationFromText(const std::string& text, int32_t& kind)
{
    // Every keyword that is written is also read, "copy" and "last" included, so files round-trip.
    for (int32_t code = 0; code < kKindCount; ++code) {
        if (text == kKeywords[code]) {
            kind = code;
            return true;
        }
    }
    return false;
}

std::string ListAggregations()
{
    std::string list;
    for (const char* keyword : kKeywords)
        list += (list.empty() ? "" : ", ") + std::string(keyword);
    return list;
}
