// Numbers that must read back as the very same double (calibration constants, sampling rates in
// header.xml): written with 16 significant digits ("%.16g", C locale), and with 17 only where 16 would
// give back another double.
#pragma once

#include <string>

std::string FormatExactDouble(double value);
