// Laser profile calibration by a k/q table: the table text, the mounting angle alfa0 and the excluded
// ranges (Exclude), all kept for the laser profile calibration.
#pragma once

#include "CalibrationTypeProfil.h"

#include <string>

class CCalibrationTypeKQProf : public CCalibrationTypeProfil {
public:
    // Clears the table only; alfa0 and Exclude keep their values.
    void Reset() override { CCalibrationTypeProfil::Reset(); }
    virtual void Init(const std::string& table, double alfa0, const std::string& exclude);
    virtual double GetAlfa0() const { return m_alfa0; }
    virtual std::string GetExclude() const { return m_exclude; }

private:
    double m_alfa0 = 0.0;
    std::string m_exclude;
};
