/*
 * Stores the three settings as given, leaving the table text unparsed.
 */
#include "CalibrationTypeKQProf.h"

void CCalibrationTypeKQProf::Init(const std::string& table, double alfa0, const std::string& exclude)
{
    SetTable(table);
    m_alfa0 = alfa0;
    m_exclude = exclude;
}
