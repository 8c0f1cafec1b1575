#include "NumericValue.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

struct NamedValue {
    NumericValue value;
    const char* name;
};

// In the order of the enumeration, one row for each of its values.
constexpr NamedValue kNames[] = {
    {NumericValue::WarnBat, "WarnBat"},
    {NumericValue::OffBat, "OffBat"},
    {NumericValue::WarnSpeed, "WarnSpeed"},
    {NumericValue::OverSpeed, "OverSpeed"},
    {NumericValue::DebugTVKReamplerTrack, "DebugTVKReamplerTrack"},
    {NumericValue::DebugTVKReamplerSync, "DebugTVKReamplerSync"},
    {NumericValue::BRX01ResamplingFreq, "BRX01ResamplingFreq"},
    {NumericValue::NominalPowerGauge, "NominalPowerGauge"},
    {NumericValue::PowerRightAreaY1, "PowerRightAreaY1"},
    {NumericValue::PowerRightAreaZ1, "PowerRightAreaZ1"},
    {NumericValue::PowerRightAreaY2, "PowerRightAreaY2"},
    {NumericValue::PowerRightAreaZ2, "PowerRightAreaZ2"},
    {NumericValue::PowerLeftAreaY1, "PowerLeftAreaY1"},
    {NumericValue::PowerLeftAreaZ1, "PowerLeftAreaZ1"},
    {NumericValue::PowerLeftAreaY2, "PowerLeftAreaY2"},
    {NumericValue::PowerLeftAreaZ2, "PowerLeftAreaZ2"},
    {NumericValue::ReferenceRailHeight, "ReferenceRailHeight"},
    {NumericValue::PowerRailHeight, "PowerRailHeight"},
    {NumericValue::StartKm, "StartKm"},
    {NumericValue::Kilometrage, "Kilometrage"},
    {NumericValue::Orientation, "Orientation"},
    {NumericValue::DumpTVKResamplingModule, "DumpTVKResamplingModule"},
    {NumericValue::DumpPowerWearingCalculatorModule, "DumpPowerWearingCalculatorModule"},
    {NumericValue::DumpAutoCalibrationModule, "DumpAutoCalibrationModule"},
    {NumericValue::DumpTVKLaserBlockModule, "DumpTVKLaserBlockModule"},
    {NumericValue::DumpTVKCalculatorModule, "DumpTVKCalculatorModule"},
    {NumericValue::DumpVarnexProfileCalibratorModule, "DumpVarnexProfileCalibratorModule"},
    {NumericValue::DumpLimitsModule, "DumpLimitsModule"},
    {NumericValue::BackTracking, "BackTracking"},
    {NumericValue::ReEvalProgress, "ReEvalProgress"},
    {NumericValue::PointMeasurementTrigger, "PointMeasurementTrigger"},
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

bool IsNumericValueName(const std::string& name)
{
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&name](const NamedValue& row) { return name == row.name; });
}
