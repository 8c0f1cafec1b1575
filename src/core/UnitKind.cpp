/*
 * Ties each kind to a base unit text and leaves the units themselves to UnitConverter's table, so
 * a unit added there under a known base is accepted and listed here without a change.
 */
#include "UnitKind.h"

#include "UnitConverter.h"

const char* BaseUnitOf(UnitKind kind)
{
    switch (kind) {
    case UnitKind::PlainNumber:
        return "";
    case UnitKind::Length:
        return "m";
    case UnitKind::Frequency:
        return "Hz";
    case UnitKind::Speed:
        return "m/s";
    case UnitKind::Angle:
        return "rad";
    case UnitKind::DataSize:
        return "B";
    }
    return "";
}

bool IsUnitOfKind(const std::string& unit, UnitKind kind)
{
    if (unit.empty())
        return true;
    // Converts comes first because GetBaseUnit throws for an unknown unit. No table row has an
    // empty base unit, so a plain number refuses every unit that is written.
    return UnitConverter::Converts(unit) && UnitConverter::GetBaseUnit(unit) == BaseUnitOf(kind);
}

std::string SayUnitKind(UnitKind kind)
{
    const std::string base = BaseUnitOf(kind);
    if (base.empty())
        return "a plain number (it takes no unit)";
    return "a number in " + base + " (its units: " + UnitConverter::ListUnitsOf(base) + ")";
}
