#include "DataVectorBufferState.h"

#include "DataVectorInfo.h"

#include <algorithm>

void CDataVectorBufferState::Init(CDataVectorInfo* layout)
{
    m_layout = layout;
    m_count = layout != nullptr ? layout->GetCount() : 0;
    m_from.assign(static_cast<size_t>(m_count), -1);
    m_to.assign(static_cast<size_t>(m_count), -1);
}

void CDataVectorBufferState::Clear()
{
    SetAllFrom(-1);
    SetAllTo(-1);
}

void CDataVectorBufferState::SetFrom(const std::string& symbol, int value)
{
    SetFrom(IndexOf(symbol), value);
}

void CDataVectorBufferState::SetFrom(int handler, int value)
{
    if (IsHandler(handler))
        m_from[static_cast<size_t>(handler)] = value;
}

void CDataVectorBufferState::SetAllFrom(int value)
{
    std::fill(m_from.begin(), m_from.end(), value);
}

int CDataVectorBufferState::GetFrom(const std::string& symbol) const
{
    return GetFrom(IndexOf(symbol));
}

int CDataVectorBufferState::GetFrom(int handler) const
{
    return IsHandler(handler) ? m_from[static_cast<size_t>(handler)] : -1;
}

int CDataVectorBufferState::GetMinFrom() const
{
    return m_from.empty() ? -1 : *std::min_element(m_from.begin(), m_from.end());
}

void CDataVectorBufferState::SetTo(const std::string& symbol, int value)
{
    SetTo(IndexOf(symbol), value);
}

void CDataVectorBufferState::SetTo(int handler, int value)
{
    if (IsHandler(handler))
        m_to[static_cast<size_t>(handler)] = value;
}

void CDataVectorBufferState::SetAllTo(int value)
{
    std::fill(m_to.begin(), m_to.end(), value);
}

int CDataVectorBufferState::GetTo(const std::string& symbol) const
{
    return GetTo(IndexOf(symbol));
}

int CDataVectorBufferState::GetTo(int handler) const
{
    return IsHandler(handler) ? m_to[static_cast<size_t>(handler)] : -1;
}

int CDataVectorBufferState::GetMaxTo() const
{
    return m_to.empty() ? -1 : *std::max_element(m_to.begin(), m_to.end());
}

void CDataVectorBufferState::Extend(const std::string& symbol, int value)
{
    Extend(IndexOf(symbol), value);
}

void CDataVectorBufferState::Extend(int handler, int value)
{
    if (!IsHandler(handler))
        return;
    int& from = m_from[static_cast<size_t>(handler)];
    int& to = m_to[static_cast<size_t>(handler)];
    if (from < 0 || value < from || value > to + 1)
        from = value;
    to = value;
}

void CDataVectorBufferState::ExtendAll(int value)
{
    for (int i = 0; i < m_count; ++i)
        Extend(i, value);
}

bool CDataVectorBufferState::Contains(const std::string& symbol, int value) const
{
    return Contains(IndexOf(symbol), value);
}

bool CDataVectorBufferState::Contains(int handler, int value) const
{
    return IsHandler(handler) && m_from[static_cast<size_t>(handler)] <= value &&
           value <= m_to[static_cast<size_t>(handler)];
}

bool CDataVectorBufferState::AnyContains(int value) const
{
    for (int i = 0; i < m_count; ++i) {
        if (Contains(i, value))
            return true;
    }
    return false;
}

void CDataVectorBufferState::ClearRange(const std::string& symbol)
{
    ClearRange(IndexOf(symbol));
}

void CDataVectorBufferState::ClearRange(int handler)
{
    SetFrom(handler, -1);
    SetTo(handler, -1);
}

void CDataVectorBufferState::SetEnd(const std::string& symbol, int value)
{
    SetEnd(IndexOf(symbol), value);
}

void CDataVectorBufferState::SetEnd(int handler, int value)
{
    SetTo(handler, value - 1);
}

void CDataVectorBufferState::SetAllEnd(int value)
{
    for (int i = 0; i < m_count; ++i)
        SetEnd(i, value);
}

int CDataVectorBufferState::GetEnd(const std::string& symbol) const
{
    return GetEnd(IndexOf(symbol));
}

int CDataVectorBufferState::GetEnd(int handler) const
{
    return IsHandler(handler) ? m_to[static_cast<size_t>(handler)] + 1 : -1;
}

int CDataVectorBufferState::GetMaxEnd() const
{
    return GetMaxTo() + 1;
}

int CDataVectorBufferState::GetCount() const
{
    return m_count;
}

int CDataVectorBufferState::IndexOf(const std::string& symbol) const
{
    if (m_layout == nullptr || m_layout->FindBySymbol(symbol) == nullptr)
        return -1;
    return m_layout->IndexOfSymbol(symbol);
}
