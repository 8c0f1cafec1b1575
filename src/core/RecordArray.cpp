#include "RecordArray.h"

#include <cstdlib>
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

}  // namespace

std::atomic<CDataObject*>* CRecordArray::NewTable(int count)
{
    // calloc hands out large blocks as fresh pages, which read as zero without being written: a ring of
    // 100,000 records does not touch its 800 KB table at start.
    void* table = std::calloc(static_cast<std::size_t>(count), sizeof(std::atomic<CDataObject*>));
    if (table == nullptr)
        throw std::bad_alloc();
    return static_cast<std::atomic<CDataObject*>*>(table);
}

CDataObject* CRecordArray::Make(int k) const
{
    std::lock_guard<std::mutex> lock(MakeMutex());
    CDataObject* record = m_table[k].load(std::memory_order_relaxed);
    if (record == nullptr && m_kind->make != nullptr) {
        record = m_kind->make(m_records, k);
        m_table[k].store(record, std::memory_order_release);
    }
    return record;
}

void CRecordArray::Free()
{
    if (m_records != nullptr)
        m_kind->release(m_records, m_table, m_count);
    std::free(m_table);
    m_records = nullptr;
    m_table = nullptr;
    m_count = 0;
}

void CRecordArray::TakeFrom(CRecordArray& other)
{
    m_records = std::exchange(other.m_records, nullptr);
    m_table = std::exchange(other.m_table, nullptr);
    m_count = std::exchange(other.m_count, 0);
    m_itemSize = other.m_itemSize;
    m_kind = other.m_kind;
}
