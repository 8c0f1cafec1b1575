/*
 * Copies one sample record's contents over another's.
 */
#include "DataVector.h"

#include <cstring>

void CDataVector::CopyFrom(const CDataVector& other)
{
    if (other.GetSize() != m_size)
        return;
    // memcpy must not get overlapping blocks, so a shared payload is skipped.
    if (m_size > 0 && m_data != other.GetData())
        std::memcpy(m_data, other.GetData(), static_cast<size_t>(m_size));
    m_tag = other.GetTag();
}
