/*
 * Keeps one card sample in an array inside the record and registers it with the base class,
 * copying values out with memcpy because the packed offsets promise no alignment.
 */
#include "TVKBrxData.h"

#include <cstring>

CTVKBrxData::CTVKBrxData()
{
    std::memset(m_payload, 0, sizeof(m_payload));
    SetPayload(m_payload, kPayloadBytes);
}

void CTVKBrxData::Reset()
{
    std::memset(m_payload, 0, sizeof(m_payload));
}

uint16_t CTVKBrxData::GetAnalogue(int slot) const
{
    uint16_t value = 0;
    std::memcpy(&value, m_payload + kAnalogueOffset + 2 * slot, sizeof(value));
    return value;
}

int64_t CTVKBrxData::GetEncoder(int offset) const
{
    int64_t value = 0;
    std::memcpy(&value, m_payload + offset, sizeof(value));
    return value;
}
