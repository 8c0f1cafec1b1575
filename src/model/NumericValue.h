// The constants and variables that the core reads as numbers, each with its kind: the quantity its readers take it
// as (a speed in m/s, a length in m, a frequency in Hz), or a plain number that takes no unit (a switch, a sign, a
// level in the card's own steps). A constant or variable keeps its value as text and is converted only where it is
// read (CVariable::ToDouble, which takes the number at the start of the text, hexadecimal, "nan" and "inf" included,
// and converts it from its unit by the unit's own factor). A configuration's value of one of these names is therefore
// held, when it loads, to the rule of the configuration's other numbers (wholly a finite decimal number, blanks around
// it aside) and its unit to those of its kind, else refused naming the file, the element and the text or unit:
// otherwise "0x10" would limit the speed to 16, "nan" would leave no limit at all, "mph" would fail the run's start
// long after the load, and "mm" would make OverSpeed 7.2 a limit of 0.0072 m/s. Every other constant or variable is a
// text and loads whatever it holds ("110 V", "2026-01-01"), with whatever unit.
//
// Every reader that converts one of these values takes its name from here, so that the load and the readers cannot
// part: a value newly read as a number is a new entry of this list, and its row in NumericValue.cpp does not compile
// without its kind. (The trolley adds the limits of its limit table, whose names and kinds it makes from its limited
// signals.)
#pragma once

#include "core/UnitKind.h"

#include <optional>
#include <string>

enum class NumericValue {
    // The card thread, when it sets the card up: the battery's warning and power-off levels.
    WarnBat,
    OffBat,
    // The distance resampler at a start or resume: the speed limits and its two debug switches.
    WarnSpeed,
    OverSpeed,
    DebugTVKReamplerTrack,
    DebugTVKReamplerSync,
    // Every device resampler at a start: the card's sampling rate, which the card thread publishes.
    BRX01ResamplingFreq,
    // The track calculator and the two power-rail wear calculators at a start.
    NominalPowerGauge,
    PowerRightAreaY1,
    PowerRightAreaZ1,
    PowerRightAreaY2,
    PowerRightAreaZ2,
    PowerLeftAreaY1,
    PowerLeftAreaZ1,
    PowerLeftAreaY2,
    PowerLeftAreaZ2,
    ReferenceRailHeight,
    PowerRailHeight,
    // The user settings that every load publishes from UserInfo, read by the distance keeper, the kilometre module
    // and the event processor.
    StartKm,
    Kilometrage,
    Orientation,
    // The modules' dump switches, read when a module starts.
    DumpTVKResamplingModule,
    DumpPowerWearingCalculatorModule,
    DumpAutoCalibrationModule,
    DumpTVKLaserBlockModule,
    DumpTVKCalculatorModule,
    DumpVarnexProfileCalibratorModule,
    DumpLimitsModule,
    // Run-time values that the core publishes and reads back (the GUI's backtracking flag and re-evaluation
    // progress, the point measurement's trigger): one that a configuration names starts with its text.
    BackTracking,
    ReEvalProgress,
    PointMeasurementTrigger,
    // No value: the number of values above.
    Count,
};

// The name of the constant or variable, as the configuration spells it.
const char* NumericValueName(NumericValue value);

// The kind its readers take the value as.
UnitKind NumericValueKind(NumericValue value);

// The kind of the constant or variable of that name where it is one of this list; none where it is a text.
std::optional<UnitKind> NumericValueKindOf(const std::string& name);
