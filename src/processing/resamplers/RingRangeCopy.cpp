#include "RingRangeCopy.h"

#include <atomic>

void CRingRangeCopy::CCopiedRecord::Resize(int payloadBytes)
{
    m_bytes.assign(static_cast<size_t>(payloadBytes), 0);
    SetPayload(m_bytes.data(), payloadBytes);
}

void CRingRangeCopy::Reserve(const CDataVectorBuffer& ring, int records, int payloadBytes)
{
    if (records <= m_capacity && payloadBytes == m_payloadBytes && m_copy.GetInfo() == ring.GetInfo())
        return;
    auto* fresh = new CCopiedRecord[records];
    for (int k = 0; k < records; ++k)
        fresh[k].Resize(payloadBytes);
    // The buffer owns the array from here on and frees the one before.
    m_copy.Init(fresh, records, true, ring.GetInfo());
    m_capacity = records;
    m_payloadBytes = payloadBytes;
}

int CRingRangeCopy::OldestAfterCopy(const CDataVectorBuffer& ring)
{
    // The device thread gives up a ring's oldest index before it writes into that slot: an oldest index
    // that is still at or below the range's first, read after every copied byte, means no copied slot was
    // being written.
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not model fences (and says so at compile time); it checks the copy's reads
    // against the device thread's writes itself.
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    return ring.GetFirst();
}

bool CRingRangeCopy::Take(const CDataVectorBuffer& ring, int first, int last)
{
    if (first < 0 || last < first)
        return false;
    const CDataVector* newest = ring.Get(last);
    if (newest == nullptr)
        return false;
    Reserve(ring, last - first + 1, newest->GetSize());
    if (!m_copy.Restart(first))
        return false;
    for (int index = first; index <= last; ++index) {
        const int at = index == first ? first : m_copy.Reserve();
        const CDataVector* source = ring.Get(index);
        CDataVector* target = m_copy.Get(at);
        if (source == nullptr || target == nullptr || source->GetSize() != target->GetSize())
            return false;
        target->CopyFrom(*source);
        if (index != first)
            m_copy.Commit(at);
    }
    return OldestAfterCopy(ring) <= first;
}
