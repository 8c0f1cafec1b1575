/*
 * Zeroes the payload held inside the record and copies its multi-byte fields out by offset.
 */
#include "GpsData.h"

#include <cstring>

CGpsData::CGpsData()
{
    std::memset(m_payload, 0, sizeof(m_payload));
    SetPayload(m_payload, kPayloadBytes);
}

void CGpsData::Reset()
{
    std::memset(m_payload, 0, sizeof(m_payload));
}

uint32_t CGpsData::GetCounter() const
{
    uint32_t value = 0;
    // Packed fields may sit misaligned, here at offset 1, which memcpy tolerates.
    std::memcpy(&value, m_payload + kCounterOffset, sizeof(value));
    return value;
}

int64_t CGpsData::ReadInt64(int offset) const
{
    int64_t value = 0;
    std::memcpy(&value, m_payload + offset, sizeof(value));
    return value;
}
