/*
 * Keeps a limit's name and level count; Init passes the count through the virtual SetLevelCount,
 * so a subclass can size its storage there.
 */
#include "LimitDesc.h"

void CLimitDesc::Reset()
{
    m_name.clear();
    m_levelCount = 0;
}

void CLimitDesc::Init(const std::string& name, int32_t levelCount)
{
    m_name = name;
    SetLevelCount(levelCount);
}

void CLimitDesc::SetLimit(int32_t level, bool upper, double value)
{
    (void)level;
    (void)upper;
    (void)value;
}

double CLimitDesc::GetLimit(int32_t level, bool upper) const
{
    (void)level;
    (void)upper;
    return 0.0;
}
