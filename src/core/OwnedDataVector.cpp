/*
 * Resizes the owned block and points the payload at it again, since growing may move it.
 */
#include "OwnedDataVector.h"

void COwnedDataVector::Resize(int payloadBytes)
{
    if (static_cast<int>(m_bytes.size()) != payloadBytes)
        m_bytes.resize(static_cast<std::size_t>(payloadBytes));
    SetPayload(m_bytes.data(), payloadBytes);
}
