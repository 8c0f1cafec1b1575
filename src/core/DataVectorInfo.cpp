/*
 * Looks handlers up by scanning the list from its start, so an index is a handler's place in the
 * layout. The Find methods pass the index they get straight to GetAt, including the -1 of a name
 * that is not in the list. Init sets the capacity that Add fills.
 */
#include "DataVectorInfo.h"

void CDataVectorInfo::Init(int capacity, int recordSize)
{
    m_handlers.SetCapacity(capacity);
    m_recordSize = recordSize;
}

void CDataVectorInfo::Clear()
{
    m_handlers.Clear();
    m_recordSize = 0;
}

void CDataVectorInfo::Add(CDataHandler* handler)
{
    m_handlers.Add(handler);
}

CDataHandler* CDataVectorInfo::GetAt(int index) const
{
    return m_handlers.GetAt(index);
}

CDataHandler* CDataVectorInfo::FindBySymbol(const std::string& symbol) const
{
    return GetAt(IndexOfSymbol(symbol));
}

CDataHandler* CDataVectorInfo::FindByChannelName(const std::string& channelName) const
{
    return GetAt(IndexOfChannelName(channelName));
}

int CDataVectorInfo::IndexOfSymbol(const std::string& symbol) const
{
    // The first match wins: of two handlers with the same symbol, only the earlier can be found by
    // it.
    for (int i = 0; i < m_handlers.count; ++i) {
        if (m_handlers.items[i]->GetSymbol() == symbol)
            return i;
    }
    return -1;
}

int CDataVectorInfo::IndexOfChannelName(const std::string& channelName) const
{
    for (int i = 0; i < m_handlers.count; ++i) {
        if (m_handlers.items[i]->GetChannelName() == channelName)
            return i;
    }
    return -1;
}

int CDataVectorInfo::GetCount() const
{
    return m_handlers.count;
}

int CDataVectorInfo::GetRecordSize() const
{
    return m_recordSize;
}
