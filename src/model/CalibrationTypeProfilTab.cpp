/*
 * Keeps a profile table with three constants; Reset empties the table and zeroes the constants,
 * and Init replaces everything.
 */
#include "CalibrationTypeProfilTab.h"

void CCalibrationTypeProfilTab::Reset()
{
    CCalibrationTypeProfil::Reset();
    m_alfa0 = 0.0;
    m_y0 = 0.0;
    m_z0 = 0.0;
}

void CCalibrationTypeProfilTab::Init(const std::string& table, double alfa0, double y0, double z0)
{
    SetTable(table);
    m_alfa0 = alfa0;
    m_y0 = y0;
    m_z0 = z0;
}
