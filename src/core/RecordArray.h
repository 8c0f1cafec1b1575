// The records of a ring buffer: an array of one concrete record class, owned by the ring. It comes in two
// kinds. An adopted array was made whole with array-new by its creator and is freed with the delete[] of
// that same class (freeing it through a base-class pointer would be undefined). An array made on use holds
// only untouched memory at first and default-constructs each record the first time it is reached, so that a
// ring of many or of large records takes memory, and costs constructions and destructions, only for the
// records it has used; the pages of records never reached are never touched.
//
// Reaching a record is safe from any thread: a record is made under a lock and published with release
// ordering, so a thread that reaches it sees it complete, and no record is ever made twice.
//
// The table of made records lies in fresh pages too, and whatever walks over the made records (a reset, the
// release) looks only between the lowest and the highest slot made so far: an event ring of 100,000 slots
// that holds a few events costs a few slots, not its 800 KB table, each time a model is built and dropped.
#pragma once

#include "DataObject.h"
#include "DataVector.h"
#include "ZeroedMemory.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

class CRecordArray {
public:
    CRecordArray() = default;

    // Takes over an array of count records made with new TRecord[count].
    template <typename TRecord>
    static CRecordArray Adopt(TRecord* records, int count)
    {
        CRecordArray array = Prepare<TRecord>(records, records != nullptr ? count : 0, &Adopted<TRecord>::kKind);
        for (int k = 0; k < array.m_count; ++k)
            array.m_table[k].store(records + k, std::memory_order_relaxed);
        if (array.m_count > 0) {
            array.m_lowestMade.store(0, std::memory_order_relaxed);
            array.m_highestMade.store(array.m_count - 1, std::memory_order_relaxed);
        }
        return array;
    }

    // Room for count records, each made in place when it is first reached. The room is fresh pages, which
    // read as zero: a record class that can be made on zeroed memory (a constructor taking OnZeroedMemory)
    // is made so, and its pages are touched only where it is written. pages: see PageSize.
    template <typename TRecord>
    static CRecordArray MadeOnUse(int count, PageSize pages = PageSize::Small)
    {
        static_assert(alignof(TRecord) <= kZeroedPagesAlignment, "fresh pages align the records");
        void* records =
            count > 0 ? AllocateZeroedPages(static_cast<std::size_t>(count) * sizeof(TRecord), pages) : nullptr;
        return Prepare<TRecord>(records, count > 0 ? count : 0, &OnUse<TRecord>::kKind);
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
    // Whether the records are CDataVectors; known from the class, so asking makes no record.
    bool HoldsDataVectors() const { return m_kind != nullptr && m_kind->dataVectors; }

    // Record k, for 0 <= k < count, made first when it has not been.
    CDataObject* At(int k) const
    {
        CDataObject* record = m_table[k].load(std::memory_order_acquire);
        return record != nullptr ? record : Make(k);
    }
    // Record k when it has been made, else null; makes nothing.
    CDataObject* IfMade(int k) const { return m_table[k].load(std::memory_order_acquire); }
    // Calls visit with every record made so far, in slot order; makes nothing. A record made meanwhile by
    // another thread may be left out: it is as made.
    template <typename Visit>
    void ForEachMade(Visit visit) const
    {
        ForEachMadeSlot([&visit](int, CDataObject* record) { visit(record); });
    }
    // The same, with the slot of each record: visit(slot, record).
    template <typename Visit>
    void ForEachMadeSlot(Visit visit) const
    {
        const int highest = m_highestMade.load(std::memory_order_acquire);
        for (int k = m_lowestMade.load(std::memory_order_acquire); k >= 0 && k <= highest; ++k) {
            if (CDataObject* record = IfMade(k))
                visit(k, record);
        }
    }

    // Destroys the records that were made and frees the array.
    void Free();

private:
    // What differs between the record classes and between the two kinds of array.
    struct Kind {
        int itemSize;
        bool dataVectors;
        CDataObject* (*make)(void* records, int k);
        // Destroys the made records among slots lowest to highest (none when lowest is -1) and gives back the
        // room of all count records.
        void (*release)(void* records, const std::atomic<CDataObject*>* table, int count, int lowest, int highest);
    };

    template <typename TRecord>
    struct Adopted {
        static void Release(void* records, const std::atomic<CDataObject*>*, int, int, int)
        {
            delete[] static_cast<TRecord*>(records);
        }
        static constexpr Kind kKind = {static_cast<int>(sizeof(TRecord)), std::is_base_of<CDataVector, TRecord>::value,
                                       nullptr, &Release};
    };

    template <typename TRecord>
    struct OnUse {
        static CDataObject* Make(void* records, int k)
        {
            void* place = static_cast<TRecord*>(records) + k;
            if constexpr (std::is_constructible<TRecord, OnZeroedMemory>::value)
                return new (place) TRecord(OnZeroedMemory{});
            else
                return new (place) TRecord;
        }
        // Destroys the made records (none when there is no table yet) and gives the pages back.
        static void Release(void* records, const std::atomic<CDataObject*>* table, int count, int lowest,
                            int highest)
        {
            for (int k = lowest; table != nullptr && k >= 0 && k <= highest; ++k) {
                if (table[k].load(std::memory_order_acquire) != nullptr)
                    (static_cast<TRecord*>(records) + k)->~TRecord();
            }
            FreeZeroedPages(records, static_cast<std::size_t>(count) * sizeof(TRecord));
        }
        static constexpr Kind kKind = {static_cast<int>(sizeof(TRecord)), std::is_base_of<CDataVector, TRecord>::value,
                                       &Make, &Release};
    };

    template <typename TRecord>
    static CRecordArray Prepare(void* records, int count, const Kind* kind)
    {
        static_assert(std::is_base_of<CDataObject, TRecord>::value, "ring buffers hold CDataObject records");
        CRecordArray array;
        array.m_kind = kind;
        array.m_itemSize = kind->itemSize;
        if (records != nullptr && count > 0) {
            try {
                array.m_table = NewTable(count);
            } catch (...) {
                kind->release(records, nullptr, count, -1, -1);
                throw;
            }
            array.m_records = records;
            array.m_count = count;
        } else if (records != nullptr) {
            kind->release(records, nullptr, 0, -1, -1);
        }
        return array;
    }

    // A table of count null record pointers whose pages stay untouched until an entry is set.
    static std::atomic<CDataObject*>* NewTable(int count);
    static void FreeTable(std::atomic<CDataObject*>* table, int count);
    CDataObject* Make(int k) const;
    // Widens the range of made slots to k; called under the lock that makes records.
    void NoteMade(int k) const;
    void TakeFrom(CRecordArray& other);

    void* m_records = nullptr;
    // Record k once it is made, null before. Adopted records are all made.
    std::atomic<CDataObject*>* m_table = nullptr;
    // The lowest and the highest slot whose record was made; -1 while none was.
    mutable std::atomic<int> m_lowestMade{-1};
    mutable std::atomic<int> m_highestMade{-1};
    int m_count = 0;
    int m_itemSize = 0;
    const Kind* m_kind = nullptr;
};
