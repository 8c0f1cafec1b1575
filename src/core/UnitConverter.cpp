/*
 * Converts through one constant table, in which each row gives a unit, its base unit and the
 * factor between them. ToBase multiplies by the factor and ToUnit divides by it, so both
 * directions rest on the same number. An unknown unit throws in the conversions and in
 * GetBaseUnit, while Converts only answers false; callers that must not throw ask it first.
 */
#include "UnitConverter.h"

#include "ZavException.h"

#include <Poco/Format.h>

namespace {

// One unit: a value in unit times factor is the value in baseUnit. A base unit needs a row of its
// own with factor 1, or it would be refused as unknown.
struct UnitRow {
    const char* baseUnit;
    const char* unit;
    double factor;
};

// Looked up front to back by exact, case-sensitive unit text. The degree factor is the decimal constant
// the stored measurements were computed with, not pi/180; byte multiples are powers of 1024.
const UnitRow kUnitTable[] = {
    {"m", "um", 0.000001},        {"m", "mm", 0.001},
    {"m", "m", 1},                {"m", "hm", 100},
    {"m", "km", 1000},            {"s", "ms", 0.001},
    {"s", "s", 1},                {"Hz", "Hz", 1},
    {"Hz", "kHz", 1000},          {"kg", "g", 0.001},
    {"kg", "kg", 1},              {"kg", "t", 1000},
    {"m/s", "km/h", 1 / 3.6},     {"m/s", "m/s", 1},
    {"m/s2", "m/s2", 1},          {"m*s-1", "m*s-1", 1},
    {"rad", "deg", 0.01745329252}, {"rad", "rad", 1},
    {"Pa", "Pa", 1},              {"Pa", "kPa", 1000},
    {"Pa", "MPa", 1000000},       {"N", "N", 1},
    {"N", "kN", 1000},            {"B", "B", 1},
    {"B", "kB", 1024},            {"B", "MB", 1048576},
    {"B", "GB", 1073741824},
};

// Null when no row matches. The returned pointer stays valid, since the table lives as long as the
// program.
const UnitRow* LookUp(const std::string& unit)
{
    for (const UnitRow& row : kUnitTable)
        if (unit == row.unit)
            return &row;
    return nullptr;
}

// The operation is the public method's name, put into the exception text so that the message shows
// which call failed.
const UnitRow& FindUnit(const std::string& unit, const char* operation)
{
    if (const UnitRow* row = LookUp(unit))
        return *row;
    throw ZavUnitException(Poco::format("UnitConverter::%s - unknown Unit='%s'", std::string(operation), unit));
}

}  // namespace

double UnitConverter::ToBase(const std::string& unit, double value)
{
    if (unit.empty())
        return value;
    // For example, 7.2 km/h times 1/3.6 gives 2 m/s, and 2 kB gives 2048 B.
    return value * FindUnit(unit, "ToBase").factor;
}

double UnitConverter::ToUnit(const std::string& unit, double value)
{
    if (unit.empty())
        return value;
    return value / FindUnit(unit, "ToUnit").factor;
}

std::string UnitConverter::GetBaseUnit(const std::string& unit)
{
    if (unit.empty())
        return "";
    return FindUnit(unit, "GetBaseUnit").baseUnit;
}

bool UnitConverter::Converts(const std::string& unit)
{
    return unit.empty() || LookUp(unit) != nullptr;
}

std::string UnitConverter::ListUnitsOf(const std::string& baseUnit)
{
    std::string list;
    for (const UnitRow& row : kUnitTable)
        if (baseUnit == row.baseUnit)
            list += (list.empty() ? "" : ", ") + std::string(row.unit);
    return list;
}
