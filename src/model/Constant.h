// A named value fixed once loaded: value and unit changes made through the setters are ignored, while
// Set (used by the configuration loading) still replaces every field.
#pragma once

#include "Variable.h"

class CConstant : public CVariable {
public:
    CConstant() = default;

    void SetUnits(const std::string&) override {}
    void SetValue(const std::string&) override {}
    void SetDouble(double) override {}
};
