/*
 * Copies a run of ring records into a private buffer under the same indices. Take runs
 * CopyRecords, which sizes the buffer, numbers its records and then fills them one by one; a
 * failure at any step makes Take empty the copy.
 */
#include "RingRangeCopy.h"

void CRingRangeCopy::Reserve(const CDataVectorBuffer& ring, int records, int payloadBytes)
{
    // A larger buffer is reused for a shorter run, but another payload size or record layout needs
    // a new one.
    if (records <= m_capacity && payloadBytes == m_payloadBytes && m_copy.GetInfo() == ring.GetInfo())
        return;
    auto* fresh = new COwnedDataVector[records];
    for (int k = 0; k < records; ++k)
        fresh[k].Resize(payloadBytes);
    // The buffer owns the array from here on and frees the one before.
    m_copy.Init(fresh, records, true, ring.GetInfo());
    m_capacity = records;
    m_payloadBytes = payloadBytes;
}

bool CRingRangeCopy::Number(int first, int last)
{
    if (!m_copy.Restart(first))
        return false;
    // Restart already accounts for the first index, so for 500 to 502 only 501 and 502 are
    // committed here.
    for (int index = first + 1; index <= last; ++index)
        if (m_copy.Commit(m_copy.Reserve()) != index)
            return false;
    return true;
}

bool CRingRangeCopy::Take(const CDataVectorBuffer& ring, int first, int last)
{
    const bool whole = CopyRecords(ring, first, last);
    // A copy cut short holds nothing: records left from an earlier copy must not pass for the ones missing.
    if (!whole)
        m_copy.Reset();
    return whole;
}

bool CRingRangeCopy::CopyRecords(const CDataVectorBuffer& ring, int first, int last)
{
    if (first < 0 || last < first)
        return false;
    // The inner block ends the hold on the newest record before Reserve and Number work on the
    // copy.
    int payloadBytes = 0;
    {
        const CDataObjectBuffer::CHeldRecord newest(ring, last);
        if (newest.Get() == nullptr)
            return false;
        payloadBytes = static_cast<const CDataVector*>(newest.Get())->GetSize();
    }
    Reserve(ring, last - first + 1, payloadBytes);
    if (!Number(first, last))
        return false;
    for (int index = first; index <= last; ++index) {
        const CDataObjectBuffer::CHeldRecord held(ring, index);
        const auto* source = static_cast<const CDataVector*>(held.Get());
        CDataVector* target = m_copy.Get(index);
        // A record whose size differs from the newest one's fails the whole run.
        if (source == nullptr || target == nullptr || source->GetSize() != target->GetSize())
            return false;
        target->CopyFrom(*source);
    }
    return true;
}
