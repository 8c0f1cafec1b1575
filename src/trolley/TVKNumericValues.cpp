#include "TVKNumericValues.h"

#include "model/NumericValue.h"

// The rail's gauge, top and guide groove are lengths. The inclination's limits are angles, as the shipped
// configuration gives them in degrees.
const S_TVKLimitedSignal kTVKLimitedSignals[8] = {
    {"PowerGauge", UnitKind::Length},        {"PowerInclinationLeft", UnitKind::Angle},
    {"PowerInclinationRight", UnitKind::Angle}, {"PowerTopLeft", UnitKind::Length},
    {"PowerTopRight", UnitKind::Length},     {"pGuideGrooveWidth", UnitKind::Length},
    {"GuideGrooveRight", UnitKind::Length},  {"GuideGrooveLeft", UnitKind::Length},
};

std::string TVKLowerLimitName(const std::string& symbol)
{
    return "LimitN3" + symbol;
}

std::string TVKUpperLimitName(const std::string& symbol)
{
    return "LimitP3" + symbol;
}

std::optional<UnitKind> TVKNumberKindOf(const std::string& name)
{
    for (const S_TVKLimitedSignal& signal : kTVKLimitedSignals)
        if (name == TVKLowerLimitName(signal.symbol) || name == TVKUpperLimitName(signal.symbol))
            return signal.kind;
    return NumericValueKindOf(name);
}
