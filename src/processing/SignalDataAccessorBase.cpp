/*
 * Looks up a signal's offset and state entry once, at binding, and reuses them for each record.
 * Until Init has run, GetValueAddress returns null and MarkWritten does nothing.
 */
#include "SignalDataAccessorBase.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

void CSignalDataAccessorBase::Init(CDataVectorBuffer* buffer, CSignal* signal)
{
    if (buffer == nullptr || signal == nullptr)
        throw ZavLogicException("SignalDataAccessorBase::Init - invalid handler!", 0);
    m_buffer = buffer;
    m_state = buffer->GetState();
    m_layout = buffer->GetInfo();
    m_signal = signal;
    m_dataHandler = signal->GetDataHandler();
    // Without a state the index is -1: MarkWritten then does nothing, while value addresses still
    // resolve.
    m_stateIndex = m_state != nullptr ? m_state->IndexOf(signal->GetSymbol()) : -1;
    m_valueOffset = m_dataHandler != nullptr ? m_dataHandler->GetValueOffset() : 0;
}

void CSignalDataAccessorBase::MarkWritten(int recordIndex)
{
    if (m_state == nullptr || m_stateIndex < 0)
        return;
    const int from = m_state->GetFrom(m_stateIndex);
    // A negative start counts as unset. From a range of 5 to 9, record 3 gives 3 to 9 and record
    // 12 gives 5 to 12.
    if (from < 0 || from > recordIndex)
        m_state->SetFrom(m_stateIndex, recordIndex);
    if (recordIndex > m_state->GetTo(m_stateIndex))
        m_state->SetTo(m_stateIndex, recordIndex);
}

uint8_t* CSignalDataAccessorBase::GetValueAddress(int recordIndex, int valueBytes) const
{
    if (m_buffer == nullptr || recordIndex < 0)
        return nullptr;
    CDataVector* record = m_buffer->Get(recordIndex);
    if (record == nullptr || record->GetData() == nullptr)
        return nullptr;
    // The value may end exactly at the record's size: at offset 8, 8 bytes fit a 16-byte record, 9
    // do not.
    if (m_valueOffset < 0 || valueBytes < 0 || m_valueOffset + valueBytes > record->GetSize())
        return nullptr;
    return record->GetDataAt(m_valueOffset);
}
