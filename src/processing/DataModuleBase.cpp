/*
 * Sets a module's counters: Start rewinds them for a new run, while Reset also drops the data
 * model.
 */
#include "DataModuleBase.h"

void CDataModuleBase::Reset()
{
    m_pairFirst = 0;
    m_pairSecond = 0;
    m_missingCount = 0;
    m_cursor = 0;
    m_dataModel = nullptr;
}

void CDataModuleBase::SetPair(int32_t first, int32_t second)
{
    m_pairFirst = first;
    m_pairSecond = second;
}

void CDataModuleBase::Start()
{
    m_missingCount = 0;
    m_cursor = 0;
}
