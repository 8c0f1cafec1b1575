#include "TVKNumericValues.h"

#include "model/NumericValue.h"

#include <algorithm>
#include <iterator>

const char* const kTVKLimitedSignals[8] = {
    "PowerGauge",   "PowerInclinationLeft", "PowerInclinationRight", "PowerTopLeft",
    "PowerTopRight", "pGuideGrooveWidth",   "GuideGrooveRight",      "GuideGrooveLeft",
};

std::string TVKLowerLimitName(const std::string& symbol)
{
    return "LimitN3" + symbol;
}

std::string TVKUpperLimitName(const std::string& symbol)
{
    return "LimitP3" + symbol;
}

namespace {

bool IsLimitName(const std::string& name)
{
    return std::any_of(std::begin(kTVKLimitedSignals), std::end(kTVKLimitedSignals), [&name](const char* symbol) {
        return name == TVKLowerLimitName(symbol) || name == TVKUpperLimitName(symbol);
    });
}

}  // namespace

bool TVKReadsAsNumber(const std::string& name)
{
    return IsLimitName(name) || IsNumericValueName(name);
}
