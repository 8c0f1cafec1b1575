// Conversion of configured numbers between their unit and the base unit (m, s, Hz, kg, m/s, rad, Pa, N, B)
// through one fixed table. The core computes only in base units.
#pragma once

#include <string>

class UnitConverter {
public:
    // value x factor of the unit; an empty unit passes the value through.
    static double ToBase(const std::string& unit, double value);
    // value / factor of the unit; an empty unit passes the value through.
    static double ToUnit(const std::string& unit, double value);
    // The base unit of a unit; an empty unit gives the empty text.
    static std::string GetBaseUnit(const std::string& unit);
    // Whether the table holds the unit (an empty unit is none to convert, and passes).
    static bool Converts(const std::string& unit);
    // The units of the table whose base unit is the one given, in the table's order, joined by ", ".
    static std::string ListUnitsOf(const std::string& baseUnit);
};
