#include "DataObjectBuffer.h"

#include "DataBufferMutex.h"

#include <limits>

namespace {
// Lock order: the holds of an opened measurement, the event insert lock, then DataBufferMutex or one slot of
// a ring, never both: what waits for a slot's readers (a reservation's, a reset's or a restart's stamp)
// waits outside DataBufferMutex, so a GUI reading one ring holds up no writer of another, and a reader
// holding a record takes no DataBufferMutex.
using Guard = std::lock_guard<std::recursive_mutex>;
}

bool CDataObjectBuffer::Init(CRecordArray storage, bool writable)
{
    Guard guard(DataBufferMutex());
    const int count = storage.GetCount();
    if (count > 0) {
        m_storage = std::move(storage);
        m_itemSize = m_storage.GetItemSize();
        m_storageSize = m_itemSize * count;
        m_writable = writable;
        m_ringPosition.store(-1, std::memory_order_relaxed);
        m_first.store(-1, std::memory_order_relaxed);
        m_last.store(-1, std::memory_order_relaxed);
        m_reserved.store(-1, std::memory_order_relaxed);
        m_count = count;
        m_holds.Init(count);
        m_initialised = true;
        m_wrapped.store(false, std::memory_order_relaxed);
        m_stored.store(0, std::memory_order_relaxed);
    }
    m_busy.store(false);
    return m_initialised;
}

void CDataObjectBuffer::Reset()
{
    {
        Guard guard(DataBufferMutex());
        m_ringPosition.store(-1, std::memory_order_release);
        m_first.store(-1, std::memory_order_release);
        m_last.store(-1, std::memory_order_release);
        m_reserved.store(-1, std::memory_order_release);
        m_stored.store(0, std::memory_order_release);
        m_busy.store(false);
        m_resets.fetch_add(1, std::memory_order_acq_rel);
    }
    // A record not made yet is still as made, so only the made ones need a reset; each waits for the reader
    // that may be reading it (an event freed under a GUI that writes it out would be read after its free).
    // No reader starts on one any more: the ring holds no index now.
    m_storage.ForEachMadeSlot([this](int slot, CDataObject* record) {
        m_holds.Take(slot);
        record->Reset();
        m_holds.Give(slot);
    });
}

int CDataObjectBuffer::Append()
{
    {
        Guard guard(DataBufferMutex());
        const int pending = m_reserved.load(std::memory_order_relaxed);
        if (pending >= 0)
            Commit(pending);
    }
    const int index = Reserve();
    if (index < 0)
        return -1;
    return Commit(index);
}

std::unique_lock<std::recursive_mutex> CDataObjectBuffer::LockAsWriter()
{
    std::unique_lock<std::recursive_mutex> lock(DataBufferMutex(), std::try_to_lock);
    if (!lock.owns_lock()) {
        const auto since = std::chrono::steady_clock::now();
        lock.lock();
        CountWriterWait(since);
    }
    return lock;
}

void CDataObjectBuffer::CountWriterWait(std::chrono::steady_clock::time_point since)
{
    const auto waited = std::chrono::steady_clock::now() - since;
    m_writerWaitedUs.fetch_add(std::chrono::duration_cast<std::chrono::microseconds>(waited).count(),
                               std::memory_order_relaxed);
}

int CDataObjectBuffer::Reserve()
{
    int index = -1;
    {
        const auto lock = LockAsWriter();
        if (!m_initialised || !m_writable)
            return -1;
        const int last = m_last.load(std::memory_order_relaxed);
        const int first = m_first.load(std::memory_order_relaxed);
        // Indices never wrap: the ring refuses to go past the largest one rather than overflow.
        if (last == std::numeric_limits<int>::max())
            return -1;
        index = last + 1;
        if (SlotOf(index) == 0 && index > 0)
            m_wrapped.store(true, std::memory_order_relaxed);
        // The oldest record is given up now, before the new one is committed, so that no reader starts on
        // the slot that the producer is about to fill.
        if (first < 0 || last - first >= m_count - 1)
            m_first.store(first + 1, std::memory_order_release);
        m_ringPosition.store(SlotOf(index), std::memory_order_release);
        m_reserved.store(index, std::memory_order_release);
    }
    // A reader still on the record of the index given up finishes it first; the producer fills the record
    // only after this.
    StampSlot(SlotOf(index), index);
    return index;
}

void CDataObjectBuffer::StampSlot(int slot, int index)
{
    // A slot nobody reads is taken at once, without the clock: only a wait is worth counting.
    if (!m_holds.TryTake(slot)) {
        const auto since = std::chrono::steady_clock::now();
        m_holds.Take(slot);
        CountWriterWait(since);
    }
    m_holds.Stamp(slot, index);
    m_storage.At(slot)->SetAbsIndex(index);
    m_holds.Give(slot);
}

bool CDataObjectBuffer::IsWriterAtSlotOf(int index) const
{
    return m_initialised && index >= 0 && m_holds.IsTakenOrAwaited(SlotOf(index));
}

int CDataObjectBuffer::Commit(int index)
{
    const auto lock = LockAsWriter();
    const int last = m_last.load(std::memory_order_relaxed);
    if (index < 0 || index != m_reserved.load(std::memory_order_relaxed) || index != last + 1)
        return -1;
    m_last.store(index, std::memory_order_release);
    m_reserved.store(-1, std::memory_order_release);
    return index;
}

int CDataObjectBuffer::Cancel(int index)
{
    Guard guard(DataBufferMutex());
    const int last = m_last.load(std::memory_order_relaxed);
    if (index < 0 || index != m_reserved.load(std::memory_order_relaxed) || index != last + 1)
        return -1;
    m_reserved.store(-1, std::memory_order_release);
    UpdateRingPosition();
    return last;
}

void CDataObjectBuffer::DropLast()
{
    Guard guard(DataBufferMutex());
    const int first = m_first.load(std::memory_order_relaxed);
    const int last = m_last.load(std::memory_order_relaxed);
    // Nothing held: dropping would push last below -1 and make the next reservation hand out -1.
    if (!m_initialised || last < 0)
        return;
    if (first < last) {
        m_last.store(last - 1, std::memory_order_release);
    } else if (first >= 0) {
        m_first.store(first - 1, std::memory_order_release);
        m_last.store(last - 1, std::memory_order_release);
    }
    UpdateRingPosition();
}

void CDataObjectBuffer::UpdateRingPosition()
{
    const int reserved = m_reserved.load(std::memory_order_relaxed);
    const int newest = reserved >= 0 ? reserved : m_last.load(std::memory_order_relaxed);
    m_ringPosition.store(newest >= 0 ? SlotOf(newest) : -1, std::memory_order_release);
}

CDataObject* CDataObjectBuffer::FindByKey(double key) const
{
    const int position = m_ringPosition.load(std::memory_order_acquire);
    if (!m_initialised || position < 0)
        return nullptr;
    int slot = position;
    for (int walked = 0; walked < m_count; ++walked) {
        // A record not made yet reads as a fresh one, whose key is 0.0; it is made only when it is the answer.
        CDataObject* record = m_storage.IfMade(slot);
        if (record != nullptr ? record->GetKey() == key : key == 0.0)
            return m_storage.At(slot);
        slot = slot == 0 ? m_count - 1 : slot - 1;
    }
    return m_storage.At(position);
}

CDataObject* CDataObjectBuffer::Get(int index) const
{
    if (!m_initialised || m_ringPosition.load(std::memory_order_acquire) < 0)
        return nullptr;
    const int reserved = m_reserved.load(std::memory_order_acquire);
    const int top = reserved >= 0 ? reserved : m_last.load(std::memory_order_acquire);
    if (index < 0 || index > top || index <= top - m_count)
        return nullptr;
    return m_storage.At(SlotOf(index));
}

bool CDataObjectBuffer::Restart(int index)
{
    {
        Guard guard(DataBufferMutex());
        // A negative index has no slot.
        if (!m_initialised || !m_writable || index < 0)
            return false;
        m_wrapped.store(false, std::memory_order_relaxed);
        m_first.store(index, std::memory_order_release);
        m_last.store(index, std::memory_order_release);
    }
    // A reader of the index this slot held finishes it first; until the stamp, no reader finds the new index
    // in the slot.
    const int slot = SlotOf(index);
    StampSlot(slot, index);
    m_ringPosition.store(slot, std::memory_order_release);
    return true;
}

CDataObjectBuffer::CHeldRecord::CHeldRecord(const CDataObjectBuffer& ring, int index) : m_ring(ring)
{
    if (!ring.m_initialised || index < 0)
        return;
    const int slot = ring.SlotOf(index);
    if (!ring.m_holds.Share(slot, index))
        return;
    // The slot holds the index, but a record is read only once committed and while the ring still counts it:
    // a reservation is being filled, and a reset or a restart leaves stale slots behind.
    if (index < ring.GetFirst() || index > ring.GetLast()) {
        ring.m_holds.Unshare(slot);
        return;
    }
    m_slot = slot;
    m_record = ring.m_storage.At(slot);
}

CDataObjectBuffer::CHeldRecord::~CHeldRecord()
{
    if (m_slot >= 0)
        m_ring.m_holds.Unshare(m_slot);
}

CDataObjectBuffer::CRewrittenRecord::CRewrittenRecord(const CDataObjectBuffer& ring, int index) : m_ring(ring)
{
    if (!ring.m_initialised || index < 0)
        return;
    const int slot = ring.SlotOf(index);
    ring.m_holds.Take(slot);
    m_slot = slot;
    if (ring.m_holds.Holds(slot, index))
        m_record = ring.m_storage.At(slot);
}

CDataObjectBuffer::CRewrittenRecord::~CRewrittenRecord()
{
    if (m_slot >= 0)
        m_ring.m_holds.Give(m_slot);
}

void CDataObjectBuffer::Lock()
{
    Guard guard(DataBufferMutex());
    m_busy.store(true);
}

bool CDataObjectBuffer::TryLock()
{
    Guard guard(DataBufferMutex());
    bool expected = false;
    return m_busy.compare_exchange_strong(expected, true);
}

void CDataObjectBuffer::Unlock()
{
    Guard guard(DataBufferMutex());
    m_busy.store(false);
}
