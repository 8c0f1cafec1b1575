#include "NumericValue.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

// A row names its value and gives its kind: a row without a kind does not compile.
struct NamedValue {
    constexpr NamedValue(NumericValue numericValue, const char* valueName, UnitKind valueKind)
        : value(numericValue), name(valueName), kind(valueKind)
    {
    }
    NumericValue value;
    const char* name;
    // The quantity its readers take it as, in the base unit they compute in.
    UnitKind kind;
};

// A plain number: a level in the card's own steps, a switch, a sign, a flag, a progress.
constexpr UnitKind kPlain = UnitKind::PlainNumber;

// In the order of the enumeration, one row for each of its values.
constexpr NamedValue kNames[] = {
    {NumericValue::WarnBat, "WarnBat", kPlain},
    {NumericValue::OffBat, "OffBat", kPlain},
    {NumericValue::WarnSpeed, "WarnSpeed", UnitKind::Speed},
    {NumericValue::OverSpeed, "OverSpeed", UnitKind::Speed},
    {NumericValue::DebugTVKReamplerTrack, "DebugTVKReamplerTrack", kPlain},
    {NumericValue::DebugTVKReamplerSync, "DebugTVKReamplerSync", kPlain},
    {NumericValue::BRX01ResamplingFreq, "BRX01ResamplingFreq", UnitKind::Frequency},
    {NumericValue::NominalPowerGauge, "NominalPowerGauge", UnitKind::Length},
    {NumericValue::PowerRightAreaY1, "PowerRightAreaY1", UnitKind::Length},
    {NumericValue::PowerRightAreaZ1, "PowerRightAreaZ1", UnitKind::Length},
    {NumericValue::PowerRightAreaY2, "PowerRightAreaY2", UnitKind::Length},
    {NumericValue::PowerRightAreaZ2, "PowerRightAreaZ2", UnitKind::Length},
    {NumericValue::PowerLeftAreaY1, "PowerLeftAreaY1", UnitKind::Length},
    {NumericValue::PowerLeftAreaZ1, "PowerLeftAreaZ1", UnitKind::Length},
    {NumericValue::PowerLeftAreaY2, "PowerLeftAreaY2", UnitKind::Length},
    {NumericValue::PowerLeftAreaZ2, "PowerLeftAreaZ2", UnitKind::Length},
    {NumericValue::ReferenceRailHeight, "ReferenceRailHeight", UnitKind::Length},
    {NumericValue::PowerRailHeight, "PowerRailHeight", UnitKind::Length},
    {NumericValue::StartKm, "StartKm", UnitKind::Length},
    {NumericValue::Kilometrage, "Kilometrage", kPlain},
    {NumericValue::Orientation, "Orientation", kPlain},
    {NumericValue::DumpTVKResamplingModule, "DumpTVKResamplingModule", kPlain},
    {NumericValue::DumpPowerWearingCalculatorModule, "DumpPowerWearingCalculatorModule", kPlain},
    {NumericValue::DumpAutoCalibrationModule, "DumpAutoCalibrationModule", kPlain},
    {NumericValue::DumpTVKLaserBlockModule, "DumpTVKLaserBlockModule", kPlain},
    {NumericValue::DumpTVKCalculatorModule, "DumpTVKCalculatorModule", kPlain},
    {NumericValue::DumpVarnexProfileCalibratorModule, "DumpVarnexProfileCalibratorModule", kPlain},
    {NumericValue::DumpLimitsModule, "DumpLimitsModule", kPlain},
    {NumericValue::BackTracking, "BackTracking", kPlain},
    {NumericValue::ReEvalProgress, "ReEvalProgress", kPlain},
    {NumericValue::PointMeasurementTrigger, "PointMeasurementTrigger", kPlain},
};

// A value added without its row, or a row out of its place, would name another value.
constexpr bool EveryValueHasItsRow()
{
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (static_cast<std::size_t>(kNames[i].value) != i)
            return false;
    return static_cast<std::size_t>(NumericValue::Count) == std::size(kNames);
}
static_assert(EveryValueHasItsRow(), "every numeric value has its row in kNames, in the order of the enumeration");

}  // namespace

const char* NumericValueName(NumericValue value)
{
    return kNames[static_cast<std::size_t>(value)].name;
}

UnitKind NumericValueKind(NumericValue value)
{
    return kNames[static_cast<std::size_t>(value)].kind;
}

std::optional<UnitKind> NumericValueKindOf(const std::string& name)
{
    const auto row = std::find_if(std::begin(kNames), std::end(kNames),
                                  [&name](const NamedValue& named) { return name == named.name; });
    if (row == std::end(kNames))
        return std::nullopt;
    return row->kind;
}
