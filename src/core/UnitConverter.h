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
    // Every unit of the table, in its order, joined by ", ": the words for a unit it does not hold.
    static std::string ListUnits();
};
