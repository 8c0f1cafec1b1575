/*
 * Copies one handler's value block out of a ring record into a reused vector; the record stays
 * held until the function returns.
 */
#include "HeldValueCopy.h"

#include "core/DataHandler.h"

#include <cstring>

CDataVector* CHeldValueCopy::Take(const CDataObjectBuffer& ring, int index, const CDataHandler& handler)
{
    const CDataObjectBuffer::CHeldRecord held(ring, index);
    const auto* record = static_cast<const CDataVector*>(held.Get());
    if (record == nullptr)
        return nullptr;
    const int offset = handler.GetValueOffset();
    const auto bytes = static_cast<int64_t>(handler.GetValueSize());
    if (offset < 0 || offset + bytes > record->GetSize())
        return nullptr;
    // Sized as the whole record, so the block lies at the same offset in the copy as in the
    // record.
    m_copy.Resize(record->GetSize());
    std::memcpy(m_copy.GetDataAt(offset), record->GetDataAt(offset), static_cast<std::size_t>(bytes));
    m_copy.SetAbsIndex(index);
    m_copy.SetKey(record->GetKey());
    m_copy.SetTag(record->GetTag());
    return &m_copy;
}
