// An array of records made with array-new and handed to a ring buffer, which owns it from then on. The
// records are of one concrete class; this keeps what is needed to reach record k and to free the array
// with the delete[] of that same class (freeing it through a base-class pointer would be undefined).
#pragma once

#include "DataObject.h"

#include <type_traits>
#include <utility>

class CRecordArray {
public:
    CRecordArray() = default;

    // Takes over an array of count records made with new TRecord[count].
    template <typename TRecord>
    static CRecordArray Adopt(TRecord* records, int count)
    {
        static_assert(std::is_base_of<CDataObject, TRecord>::value, "ring buffers hold CDataObject records");
        CRecordArray array;
        array.m_records = records;
        array.m_count = records != nullptr ? count : 0;
        array.m_itemSize = static_cast<int>(sizeof(TRecord));
        array.m_at = [](void* items, int k) -> CDataObject* { return static_cast<TRecord*>(items) + k; };
        array.m_free = [](void* items) { delete[] static_cast<TRecord*>(items); };
        return array;
    }

    ~CRecordArray() { Free(); }

    CRecordArray(const CRecordArray&) = delete;
    CRecordArray& operator=(const CRecordArray&) = delete;
    CRecordArray(CRecordArray&& other) noexcept { TakeFrom(other); }
    CRecordArray& operator=(CRecordArray&& other) noexcept
    {
        if (this != &other) {
            Free();
            TakeFrom(other);
        }
        return *this;
    }

    bool IsEmpty() const { return m_records == nullptr; }
    int GetCount() const { return m_count; }
    int GetItemSize() const { return m_itemSize; }
    // Record k, for 0 <= k < count.
    CDataObject* At(int k) const { return m_at(m_records, k); }

    void Free()
    {
        if (m_records != nullptr)
            m_free(m_records);
        m_records = nullptr;
        m_count = 0;
    }

private:
    void TakeFrom(CRecordArray& other)
    {
        m_records = std::exchange(other.m_records, nullptr);
        m_count = std::exchange(other.m_count, 0);
        m_itemSize = other.m_itemSize;
        m_at = other.m_at;
        m_free = other.m_free;
    }

    void* m_records = nullptr;
    int m_count = 0;
    int m_itemSize = 0;
    CDataObject* (*m_at)(void*, int) = nullptr;
    void (*m_free)(void*) = nullptr;
};
