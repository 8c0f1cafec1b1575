// The constants and variables that the trolley's core reads as numbers. A constant or variable keeps its value as
// text and is converted only where it is read (CVariable::ToDouble, which takes the number at the start of the text,
// hexadecimal, "nan" and "inf" included). A configuration's value of one of these names is therefore held to the
// rule of the configuration's other numbers when it loads: wholly a finite decimal number, blanks around it aside,
// else refused naming the file, the element and the text; otherwise "0x10" would limit the speed to 16, "nan" would
// leave no limit at all, and "--1" would stop only the start. Every other constant or variable is a text and loads
// whatever it holds ("110 V", "2026-01-01"), as every version loaded it.
//
// This is the one list of such names: a reader that converts the value of a name not listed here adds the name here.
// A stored header.xml's values are read as the measurement recorded them, whatever their names.
#pragma once

#include <string>

// The signals of the trolley's limit table; each is checked against the constants "LimitN3" (lower) and "LimitP3"
// (upper) followed by its symbol.
extern const char* const kTVKLimitedSignals[8];
std::string TVKLowerLimitName(const std::string& symbol);
std::string TVKUpperLimitName(const std::string& symbol);

// Whether the core reads the constant or variable of that name as a number.
bool TVKReadsAsNumber(const std::string& name);
