#include "RecordArray.h"

#include <mutex>

static_assert(sizeof(std::atomic<CDataObject*>) == sizeof(CDataObject*) &&
                  std::is_trivially_destructible<std::atomic<CDataObject*>>::value,
              "the table is plain zeroed memory read as atomic pointers, null until set");

namespace {

// Making a record is rare (once per record and array), so one lock serves every array.
std::mutex& MakeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::size_t TableBytes(int count)
{
    return static_cast<std::size_t>(count) * sizeof(std::atomic<CDataObject*>);
}

}  // namespace

std::atomic<CDataObject*>* CRecordArray::NewTable(int count)
{
    // Fresh pages, which read as zero without being written: a ring of 100,000 records does not touch its
    // 800 KB table at start. calloc cannot promise that once the process has freed a block of that size (its
    // threshold for fresh pages then moves above it), and clears the block by hand instead.
    return static_cast<std::atomic<CDataObject*>*>(AllocateZeroedPages(TableBytes(count)));
}

void CRecordArray::FreeTable(std::atomic<CDataObject*>* table, int count)
{
    FreeZeroedPages(table, TableBytes(count));
}

CDataObject* CRecordArray::Make(int k) const
{
    std::lock_guard<std::mutex> lock(MakeMutex());
    CDataObject* record = m_table[k].load(std::memory_order_relaxed);
    if (record == nullptr && m_kind->make != nullptr) {
        record = m_kind->make(m_records, k);
        NoteMade(k);
        m_table[k].store(record, std::memory_order_release);
    }
    return record;
}

void CRecordArray::NoteMade(int k) const
{
    const int lowest = m_lowestMade.load(std::memory_order_relaxed);
    if (lowest < 0 || k < lowest)
        m_lowestMade.store(k, std::memory_order_release);
    if (k > m_highestMade.load(std::memory_order_relaxed))
        m_highestMade.store(k, std::memory_order_release);
}

void CRecordArray::Free()
{
    if (m_records != nullptr)
        m_kind->release(m_records, m_table, m_count, m_lowestMade.load(), m_highestMade.load());
    FreeTable(m_table, m_count);
    m_records = nullptr;
    m_table = nullptr;
    m_count = 0;
    m_lowestMade.store(-1);
    m_highestMade.store(-1);
}

void CRecordArray::TakeFrom(CRecordArray& other)
{
    m_records = std::exchange(other.m_records, nullptr);
    m_table = std::exchange(other.m_table, nullptr);
    m_count = std::exchange(other.m_count, 0);
    m_lowestMade.store(other.m_lowestMade.exchange(-1));
    m_highestMade.store(other.m_highestMade.exchange(-1));
    m_itemSize = other.m_itemSize;
    m_kind = other.m_kind;
}
