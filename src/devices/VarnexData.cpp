/*
 * Keeps one laser profile in an array inside the record and reads and writes its packed fields
 * with memcpy, since their offsets promise no alignment.
 */
#include "devices/VarnexData.h"

#include <cstring>

CVarnexData::CVarnexData()
{
    std::memset(m_payload, 0, sizeof(m_payload));
    SetPayload(m_payload, kPayloadBytes);
}

void CVarnexData::Reset()
{
    std::memset(m_payload, 0, sizeof(m_payload));
}

uint16_t CVarnexData::GetRangeValue(int i) const
{
    uint16_t value = 0;
    // An index outside 0 to 1535 yields 0, which a caller cannot tell from a stored zero.
    if (i >= 0 && i < kRangeValueCount)
        std::memcpy(&value, m_payload + kRangeOffset + 2 * i, sizeof(value));
    return value;
}

int64_t CVarnexData::GetMark() const
{
    int64_t value = 0;
    std::memcpy(&value, m_payload + kMarkOffset, sizeof(value));
    return value;
}

void CVarnexData::SetMark(int64_t mark)
{
    std::memcpy(m_payload + kMarkOffset, &mark, sizeof(mark));
}

uint32_t CVarnexData::GetStatus() const
{
    uint32_t value = 0;
    std::memcpy(&value, m_payload + kStatusOffset, sizeof(value));
    return value;
}

void CVarnexData::SetStatus(uint32_t status)
{
    std::memcpy(m_payload + kStatusOffset, &status, sizeof(status));
}
