#include "TVKNumericValues.h"

#include "TVKChainBuilder.h"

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

// Each name with the reader that converts it.
const char* const kNumericNames[] = {
    // The card thread, when it sets the card up: the battery's warning and power-off levels.
    "WarnBat", "OffBat",
    // The distance resampler at a start or resume: the speed limits and its two debug switches.
    "WarnSpeed", "OverSpeed", "DebugTVKReamplerTrack", "DebugTVKReamplerSync",
    // Every device resampler at a start: the card's sampling rate, which the card thread publishes.
    CTVKChainBuilder::kFrequencyConstant,
    // The track calculator and the two power-rail wear calculators at a start.
    "NominalPowerGauge", "PowerRightAreaY1", "PowerRightAreaZ1", "PowerRightAreaY2", "PowerRightAreaZ2",
    "PowerLeftAreaY1", "PowerLeftAreaZ1", "PowerLeftAreaY2", "PowerLeftAreaZ2", "ReferenceRailHeight",
    "PowerRailHeight",
    // The user settings that every load publishes from UserInfo, read by the distance keeper, the kilometre module
    // and the event processor.
    "StartKm", "Kilometrage", "Orientation",
    // The modules' dump switches ("Dump" and the module's name), read when a module starts.
    "DumpTVKResamplingModule", "DumpPowerWearingCalculatorModule", "DumpAutoCalibrationModule",
    "DumpTVKLaserBlockModule", "DumpTVKCalculatorModule", "DumpVarnexProfileCalibratorModule", "DumpLimitsModule",
    // Run-time values that the core publishes and reads back (the GUI's backtracking flag and re-evaluation
    // progress, the point measurement's trigger): one that a configuration names starts with its text.
    "BackTracking", "ReEvalProgress", "PointMeasurementTrigger",
};

bool IsLimitName(const std::string& name)
{
    return std::any_of(std::begin(kTVKLimitedSignals), std::end(kTVKLimitedSignals), [&name](const char* symbol) {
        return name == TVKLowerLimitName(symbol) || name == TVKUpperLimitName(symbol);
    });
}

}  // namespace

bool TVKReadsAsNumber(const std::string& name)
{
    return IsLimitName(name) || std::find(std::begin(kNumericNames), std::end(kNumericNames), name) !=
                                    std::end(kNumericNames);
}
