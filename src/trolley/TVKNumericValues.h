// The constants and variables that the trolley's core reads as numbers: the core's own list (model/NumericValue.h),
// whose readers take their names from it, and the lower and upper limits of the trolley's limit table, whose names
// the table makes from its limited signals. A configuration's value of one of these names is held to the rule of the
// configuration's other numbers when it loads, and its unit to those of its kind; every other constant or variable is
// a text. A stored header.xml's values are read as the measurement recorded them, whatever their names.
#pragma once

#include "core/UnitKind.h"

#include <optional>
#include <string>

// A signal of the trolley's limit table, checked against the constants "LimitN3" (lower) and "LimitP3" (upper)
// followed by its symbol, which are of the signal's kind.
struct S_TVKLimitedSignal {
    const char* symbol;
    UnitKind kind;
};
extern const S_TVKLimitedSignal kTVKLimitedSignals[8];
std::string TVKLowerLimitName(const std::string& symbol);
std::string TVKUpperLimitName(const std::string& symbol);

// The kind of the constant or variable of that name where the core reads it as a number; none where it is a text.
std::optional<UnitKind> TVKNumberKindOf(const std::string& name);
