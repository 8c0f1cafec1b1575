// The ring buffer of sample records (CDataVector) used everywhere in the core: a CDataObjectBuffer that also
// knows the layout of its records and keeps, per data handler of that layout, the range of indices whose
// values are valid.
#pragma once

#include "DataObjectBuffer.h"
#include "DataVector.h"
#include "DataVectorBufferState.h"

#include <memory>
#include <type_traits>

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

    CDataVector* FindByKey(double key) const override;
    CDataVector* Get(int index) const override;

    virtual CDataVectorInfo* GetInfo() const { return m_layout; }
    virtual CDataVectorBufferState* GetState() const { return m_state.get(); }

private:
    CDataVectorInfo* m_layout = nullptr;
    std::unique_ptr<CDataVectorBufferState> m_state;
};
