// A ring of records addressed by absolute index. A producer reserves the next index, fills the record that
// Get returns for it and commits it; consumers read GetFirst and GetLast and then Get every index they have
// not handled yet. Indices count up from 0 and never wrap; only the storage does: the record of index i is
// always the one in slot i mod count. No position is kept per consumer.
//
// Writers take DataBufferMutex for the indices. first and last are atomics, stored with release ordering once
// a record is complete and loaded with acquire ordering, so a reader that reads GetLast and then Get for
// indices up to it sees complete records. A reader on another thread than the producer's, which may fall
// behind it (a GUI reading the oldest steps of the ring while the trolley moves on, the data thread reading a
// device's ring on a loaded machine), holds each record while it reads it (CHeldRecord): a slot is given to
// a newer index only once the readers of its record are done, and a record the ring has given up meanwhile is
// not read at all. The producer waits for no more than the readers of that one slot, and never while it holds
// DataBufferMutex, so a reader of one ring holds up no other ring's writer. A committed record that its owner
// changes while readers may see it (an event placed on the track) is changed under CRewrittenRecord.
//
// Lock order: the holds of an opened measurement (COpenedMeasurementAccess), then the event insert lock
// (CTVKDataModel), then either DataBufferMutex or one slot, never both: a writer takes DataBufferMutex only to
// change the indices and waits for a slot's readers (a reservation, a reset, a restart) after it let it go,
// and a reader never takes DataBufferMutex, nor a slot of the same ring alone, while it holds a record.
#pragma once

#include "DataObject.h"
#include "RecordArray.h"
#include "SlotHolds.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

class CDataObjectBuffer {
public:
    CDataObjectBuffer() = default;
    virtual ~CDataObjectBuffer() = default;

    CDataObjectBuffer(const CDataObjectBuffer&) = delete;
    CDataObjectBuffer& operator=(const CDataObjectBuffer&) = delete;

    // Takes over the record array (also when it refuses it) and empties the ring. An empty array leaves
    // the buffer as it was; returns whether the buffer is initialised. The records of an array made on use
    // are made as the ring first reaches them: a ring of many or large records takes memory as it fills.
    virtual bool Init(CRecordArray storage, bool writable);
    // The records made by new TRecord[count].
    template <typename TRecord>
    bool Init(TRecord* records, int count, bool writable)
    {
        return Init(CRecordArray::Adopt(records, count), writable);
    }

    // Empties the ring and resets every record made so far; indices start again at 0.
    virtual void Reset();
    // How often the ring was emptied by Reset since it was made: an index read before a reset names a record of
    // the ring's earlier life, which a record of the same index after it is not.
    uint64_t GetResetCount() const { return m_resets.load(std::memory_order_acquire); }
    // Commits a pending reservation, then reserves and commits the next index; -1 when refused.
    virtual int Append();
    // The next absolute index with its record stamped, or -1 on an uninitialised or read-only buffer.
    // Reserving gives up the oldest record of a full ring at once.
    virtual int Reserve();
    // The reserved index once it is the newest record, or -1 (nothing changes) for any other index.
    virtual int Commit(int index);
    // Drops the reservation; the last index, or -1 (nothing changes) for any other index.
    virtual int Cancel(int index);
    // Forgets the newest record.
    virtual void DropLast();
    // The newest record (walking back from the newest reservation) whose key equals the key exactly, else
    // the record of the newest reservation; null before any reservation.
    virtual CDataObject* FindByKey(double key) const;
    // The record of the index while it is held (a pending reservation included), else null.
    virtual CDataObject* Get(int index) const;

    // One committed record read by a thread that does not write the ring: while this lives, the record keeps
    // the contents of its index. Null when the ring does not hold the index committed (not yet committed, or
    // given up, reset or restarted past, as a writer that laps its reader does).
    class CHeldRecord {
    public:
        CHeldRecord(const CDataObjectBuffer& ring, int index);
        ~CHeldRecord();
        CHeldRecord(const CHeldRecord&) = delete;
        CHeldRecord& operator=(const CHeldRecord&) = delete;

        CDataObject* Get() const { return m_record; }
        explicit operator bool() const { return m_record != nullptr; }

    private:
        const CDataObjectBuffer& m_ring;
        int m_slot = -1;
        CDataObject* m_record = nullptr;
    };

    // A record that the ring's owner changes after its commit, taken from its readers for the change: it waits
    // for those reading it now and keeps new ones out until it ends. Null when the slot no longer holds the
    // index.
    class CRewrittenRecord {
    public:
        CRewrittenRecord(const CDataObjectBuffer& ring, int index);
        ~CRewrittenRecord();
        CRewrittenRecord(const CRewrittenRecord&) = delete;
        CRewrittenRecord& operator=(const CRewrittenRecord&) = delete;

        CDataObject* Get() const { return m_record; }

    private:
        const CDataObjectBuffer& m_ring;
        int m_slot = -1;
        CDataObject* m_record = nullptr;
    };

    // How many records of the ring its storing consumer is done with since the ring was made or emptied: stored,
    // or found never to be stored. A ring whose indices start at 0 then holds GetLast() + 1 - GetStoredCount()
    // records still to be stored, which a producer that must not give away a record before it is stored reads.
    void CountStored(int records = 1) { m_stored.fetch_add(records, std::memory_order_acq_rel); }
    int GetStoredCount() const { return m_stored.load(std::memory_order_acquire); }

    // Continues the ring at the given absolute index, holding only that index.
    virtual bool Restart(int index);
    virtual int GetFirst() const { return m_first.load(std::memory_order_acquire); }
    virtual int GetLast() const { return m_last.load(std::memory_order_acquire); }
    virtual int GetCount() const { return m_count; }
    // An advisory busy flag for users who want exclusive work on a buffer; the buffer never honours it.
    virtual void Lock();
    virtual bool TryLock();
    virtual void Unlock();

    bool IsInitialised() const { return m_initialised; }
    bool IsWritable() const { return m_writable; }
    bool IsWrapped() const { return m_wrapped.load(std::memory_order_relaxed); }
    bool IsBusy() const { return m_busy.load(std::memory_order_relaxed); }
    int GetItemSize() const { return m_itemSize; }
    int GetStorageSize() const { return m_storageSize; }
    int GetReservedIndex() const { return m_reserved.load(std::memory_order_acquire); }
    // The microseconds the ring's writers have waited in all, since the ring was made, to reserve and commit
    // records: for the lock of every ring's writers, and for the readers of a slot given to a new index. What a
    // producer loses to others while it hands its records over (a device thread's time that a real device does
    // not wait for); the data thread reads it for the devices' rings and its own.
    int64_t GetWriterWaitedUs() const { return m_writerWaitedUs.load(std::memory_order_relaxed); }
    // Whether a writer (a reservation, a reset or a restart) has taken the slot of the index, or waits for its
    // readers to leave it, at this moment. A look that changes nothing: a reader holding the record learns
    // that it holds up that writer.
    bool IsWriterAtSlotOf(int index) const;
    // The slot of the newest reservation (or of the last record once it is cancelled or dropped), -1 when
    // the ring holds nothing.
    int GetRingPosition() const { return m_ringPosition.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t kCacheLineBytes = 64;

    int SlotOf(int index) const { return index % m_count; }
    // Keeps the ring position on the slot of the newest index still held or reserved.
    void UpdateRingPosition();
    // Gives the slot to the index once its readers are done; the record carries the index too.
    void StampSlot(int slot, int index);
    // DataBufferMutex for a reservation or a commit, the time waited for it counted.
    std::unique_lock<std::recursive_mutex> LockAsWriter();
    void CountWriterWait(std::chrono::steady_clock::time_point since);

    // Set by Init and only read afterwards; kept apart from the indices that the producer writes on every
    // record, so that readers on other cores do not lose these lines each time. Slot k holds record k of the
    // storage.
    CRecordArray m_storage;
    int m_count = 0;
    int m_itemSize = 0;
    int m_storageSize = 0;
    bool m_initialised = false;
    bool m_writable = false;

    alignas(kCacheLineBytes) std::atomic<int> m_ringPosition{-1};
    std::atomic<int> m_reserved{-1};
    std::atomic<int> m_first{-1};
    std::atomic<int> m_last{-1};
    std::atomic<bool> m_wrapped{false};
    std::atomic<uint64_t> m_resets{0};

    alignas(kCacheLineBytes) std::atomic<bool> m_busy{false};
    std::atomic<int64_t> m_writerWaitedUs{0};
    std::atomic<int> m_stored{0};
    // Which index each slot holds, and who reads or rewrites it.
    CSlotHolds m_holds;
};
