#include "ExactNumberText.h"

#include "core/TextFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string FormatExactDouble(double value)
{
    const std::string text = TextFormat::FormatDouble(value);
    if (!std::isfinite(value) || std::strtod(text.c_str(), nullptr) == value)
        return text;
    // The numeric locale of the process stays "C", so snprintf writes a decimal point.
    char exact[40];
    std::snprintf(exact, sizeof exact, "%.17g", value);
    return exact;
}
