// The ring buffer of sample records (CDataVector) used everywhere in the core: a CDataObjectBuffer that also
// knows the layout of its records and keeps, per data handler of that layout, the range of indices whose
// values are valid.
//
// It also keeps a copy of the first record committed since it was emptied: a device's ring is emptied as a run
// starts measuring, and a reader that falls a whole ring behind before it reads anything (a data thread held at
// the run's start) still learns where the run began (the card's wheel counts at its first sample).
#pragma once

#include "DataObjectBuffer.h"
#include "DataVector.h"
#include "DataVectorBufferState.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

class CDataVectorInfo;

class CDataVectorBuffer : public CDataObjectBuffer {
public:
    CDataVectorBuffer() = default;
    ~CDataVectorBuffer() override = default;

    using CDataObjectBuffer::Init;
    // Refuses (and frees) an array whose records are not CDataVectors; the buffer stays as it was.
    bool Init(CRecordArray storage, bool writable) override;
    // The base Init, the layout kept, and a fresh validity state for that layout.
    virtual bool Init(CRecordArray storage, bool writable, CDataVectorInfo* layout);
    template <typename TRecord>
    bool Init(TRecord* records, int count, bool writable, CDataVectorInfo* layout)
    {
        static_assert(std::is_base_of<CDataVector, TRecord>::value, "a data-vector buffer holds CDataVectors");
        return Init(CRecordArray::Adopt(records, count), writable, layout);
    }

    // Also clears the validity state.
    void Reset() override;
    // The first record committed since the ring was emptied is also copied, under the lock of the indices.
    int Commit(int index) override;
    // The bytes of the first record committed since the ring was last emptied, as they were committed; false while
    // none was. Takes the lock of the indices: not to be called while holding a record of a ring.
    bool CopyFirstRecord(std::vector<uint8_t>& bytes) const;

    CDataVector* FindByKey(double key) const override;
    CDataVector* Get(int index) const override;

    virtual CDataVectorInfo* GetInfo() const { return m_layout; }
    virtual CDataVectorBufferState* GetState() const { return m_state.get(); }

private:
    CDataVectorInfo* m_layout = nullptr;
    std::unique_ptr<CDataVectorBufferState> m_state;
    // The first record of the ring's life and the count of resets that began that life (-1: none kept yet): a reset
    // ends the life, whichever thread makes it, without touching the copy.
    std::vector<uint8_t> m_firstRecord;
    int64_t m_firstRecordLife = -1;
};
