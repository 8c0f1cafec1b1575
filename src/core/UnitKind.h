// The quantity a number the core converts is in, named by the base unit the core computes it in. A value takes
// only the units of its own kind, or none (which leaves it as written): a unit of another kind is converted by its
// own factor into another quantity (OverSpeed 7.2 in "mm" would be 0.0072 m/s, a Sampling in "ms" 0.25 Hz).
#pragma once

#include <string>

enum class UnitKind {
    PlainNumber,  // no unit: a count, a switch, a sign, a level in a device's own steps
    Length,       // m
    Frequency,    // Hz
    Speed,        // m/s
    Angle,        // rad
    DataSize,     // B
};

// The base unit of the kind; a plain number has none ("").
const char* BaseUnitOf(UnitKind kind);

// Whether the unit is one of the kind's; an empty unit is of every kind.
bool IsUnitOfKind(const std::string& unit, UnitKind kind);

// How the kind is said where a unit of another kind is refused: "a number in m/s (its units: km/h, m/s)", or "a plain
// number (it takes no unit)".
std::string SayUnitKind(UnitKind kind);
