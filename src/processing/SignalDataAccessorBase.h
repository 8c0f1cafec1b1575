// Binds one signal to its place in the records of a data-vector buffer: where the signal's value lies in
// a record, and which entry of the buffer's written-range state belongs to it. Modules read their inputs
// and write their outputs through the typed accessor built on this base, and report each record they
// wrote with MarkWritten so that the GUI can answer buffered-range requests.
#pragma once

#include <cstdint>

class CDataVectorBuffer;
class CDataVectorBufferState;
class CDataVectorInfo;
class CSignal;
class CSignalDataHandler;

class CSignalDataAccessorBase {
public:
    CSignalDataAccessorBase() = default;
    virtual ~CSignalDataAccessorBase() = default;

    // Both required, else ZavLogicException "SignalDataAccessorBase::Init - invalid handler!".
    void Init(CDataVectorBuffer* buffer, CSignal* signal);

    // Extends the signal's written range in the buffer's state so that it includes the record.
    void MarkWritten(int recordIndex);

    // The first byte of the signal's value in the record of that absolute index, or null when the
    // accessor is unbound, the buffer no longer (or not yet) holds the record, or the value of
    // valueBytes bytes would reach past the record's payload.
    uint8_t* GetValueAddress(int recordIndex, int valueBytes) const;

    // Filled by the binding module from the signal's data handler.
    void SetValueSize(int32_t bytes) { m_valueSize = bytes; }
    void SetValueCount(int32_t count) { m_valueCount = count; }
    int32_t GetValueSize() const { return m_valueSize; }
    int32_t GetValueCount() const { return m_valueCount; }

    CDataVectorBuffer* GetBuffer() const { return m_buffer; }
    CSignal* GetSignal() const { return m_signal; }
    CSignalDataHandler* GetDataHandler() const { return m_dataHandler; }
    int32_t GetStateIndex() const { return m_stateIndex; }
    int32_t GetValueOffset() const { return m_valueOffset; }

private:
    CDataVectorBuffer* m_buffer = nullptr;
    CDataVectorBufferState* m_state = nullptr;
    CDataVectorInfo* m_layout = nullptr;
    CSignal* m_signal = nullptr;
    CSignalDataHandler* m_dataHandler = nullptr;
    int32_t m_stateIndex = -1;
    int32_t m_valueOffset = 0;
    int32_t m_valueSize = 0;
    int32_t m_valueCount = 0;
};
