#include "RawDataHandler.h"

#include <utility>

void CRawDataHandler::Reset()
{
    CDataHandler::Reset();
    m_symbol.clear();
    m_rawDataType = 0;
    m_secondName.clear();
    m_valueDataType = 0;
    m_thirdName.clear();
}

void CRawDataHandler::InitLayout(RawDataLayoutItem item)
{
    m_symbol = std::move(item.symbol);
    m_rawDataType = item.rawDataType;
    m_secondName = std::move(item.secondName);
    m_valueDataType = item.valueDataType;
    m_thirdName = std::move(item.thirdName);
    // The counts depend on the types, so the types are stored first.
    Init(item.rawOffset, item.rawSize, item.valueOffset, item.valueSize);
}
