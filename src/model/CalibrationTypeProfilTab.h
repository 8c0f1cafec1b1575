// Laser profile calibration by a profile table: the table text, the mounting angle alfa0 and the origin
// (Y0, Z0), all kept for the laser profile calibration.
#pragma once

#include "CalibrationTypeProfil.h"

#include <string>

class CCalibrationTypeProfilTab : public CCalibrationTypeProfil {
public:
    CCalibrationTypeProfilTab() { Reset(); }

    void Reset() override;
    virtual void Init(const std::string& table, double alfa0, double y0, double z0);
    virtual double GetAlfa0() const { return m_alfa0; }
    virtual double GetY0() const { return m_y0; }
    virtual double GetZ0() const { return m_z0; }

private:
    double m_alfa0 = 0.0;
    double m_y0 = 0.0;
    double m_z0 = 0.0;
};
