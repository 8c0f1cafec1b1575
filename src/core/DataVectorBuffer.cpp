#include "DataVectorBuffer.h"

#include "DataBufferMutex.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

bool CDataVectorBuffer::Init(CRecordArray storage, bool writable)
{
    if (!storage.IsEmpty() && !storage.HoldsDataVectors())
        return IsInitialised();  // the refused array is freed as the storage goes out of scope
    return CDataObjectBuffer::Init(std::move(storage), writable);
}

bool CDataVectorBuffer::Init(CRecordArray storage, bool writable, CDataVectorInfo* layout)
{
    Guard guard(DataBufferMutex());
    const bool initialised = Init(std::move(storage), writable);
    m_layout = layout;
    m_state = std::make_unique<CDataVectorBufferState>();
    m_state->Init(layout);
    return initialised;
}

void CDataVectorBuffer::Reset()
{
    // Not under DataBufferMutex: the base waits for the readers of each record outside it.
    CDataObjectBuffer::Reset();
    if (m_state)
        m_state->Clear();
}

int CDataVectorBuffer::Commit(int index)
{
    if (index != 0)
        return CDataObjectBuffer::Commit(index);
    Guard guard(DataBufferMutex());
    const int committed = CDataObjectBuffer::Commit(index);
    const CDataVector* record = committed == 0 ? Get(0) : nullptr;
    if (record != nullptr && record->GetData() != nullptr && record->GetSize() > 0) {
        m_firstRecord.assign(record->GetData(), record->GetData() + record->GetSize());
        m_firstRecordLife = static_cast<int64_t>(GetResetCount());
    }
    return committed;
}

bool CDataVectorBuffer::CopyFirstRecord(std::vector<uint8_t>& bytes) const
{
    Guard guard(DataBufferMutex());
    if (m_firstRecordLife != static_cast<int64_t>(GetResetCount()))
        return false;
    bytes = m_firstRecord;
    return true;
}

CDataVector* CDataVectorBuffer::FindByKey(double key) const
{
    // Only CDataVector records are ever taken into this buffer (see Init).
    return static_cast<CDataVector*>(CDataObjectBuffer::FindByKey(key));
}

CDataVector* CDataVectorBuffer::Get(int index) const
{
    return static_cast<CDataVector*>(CDataObjectBuffer::Get(index));
}
