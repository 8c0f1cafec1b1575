/*
 * Keeps where a value's raw and calculated forms lie and derives their element counts from the
 * sizes.
 */
#include "DataHandler.h"

#include "DataTypeInfo.h"

void CDataHandler::Reset()
{
    m_rawOffset = 0;
    m_rawSize = 0;
    m_rawCount = 0;
    m_valueOffset = 0;
    m_valueSize = 0;
    m_valueCount = 0;
}

void CDataHandler::Init(int32_t rawOffset, uint32_t rawSize, int32_t valueOffset, uint32_t valueSize)
{
    m_rawOffset = rawOffset;
    m_rawSize = rawSize;
    m_valueOffset = valueOffset;
    m_valueSize = valueSize;
    // Asks the virtual type getters, so a subclass must know its types before Init runs.
    ComputeCounts();
}

void CDataHandler::ComputeCounts()
{
    const int32_t rawElement = GetRawElementSize();
    const int32_t valueElement = GetValueElementSize();
    // Only whole elements count: 10 bytes of 4-byte elements give 2. An element size of 0 or less
    // gives 0, avoiding a division by zero.
    m_rawCount = rawElement > 0 ? m_rawSize / static_cast<uint32_t>(rawElement) : 0;
    m_valueCount = valueElement > 0 ? m_valueSize / static_cast<uint32_t>(valueElement) : 0;
}

int32_t CDataHandler::GetRawElementSize() const
{
    return DataTypeInfo::RawElementSize(GetRawType());
}

int32_t CDataHandler::GetValueElementSize() const
{
    return DataTypeInfo::ValueElementSize(GetValueType());
}
