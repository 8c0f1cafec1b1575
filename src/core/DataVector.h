// A sample record: a payload block of fixed size (for the device records it lies inside the record object
// itself) with a tag that travels with the payload. Data handlers address values in the payload by byte
// offset. The optional index list is used only by the combined step record.
#pragma once

#include "DataObject.h"

#include <cstdint>

class CDataVector : public CDataObject {
public:
    CDataVector() = default;
    CDataVector(uint8_t* payload, int payloadSize) : m_data(payload), m_size(payloadSize) {}

    // Copies payload and tag, never the absolute index or the key; records of another size are left alone.
    virtual void CopyFrom(const CDataVector& other);

    virtual uint8_t* GetData() const { return m_data; }
    virtual uint8_t* GetDataAt(int offset) const { return m_data + offset; }
    virtual int GetSize() const { return m_size; }

    virtual int AddIndex(int) { return -1; }
    virtual void SetIndex(int, int) {}
    virtual int GetIndex(int) const { return -1; }
    virtual int GetIndexCount() const { return 0; }
    virtual int* GetIndexList() const { return nullptr; }
    virtual int GetIndexCapacity() const { return 0; }
    // The newest event placed on the step after its list was full (each such event names the one placed on the step
    // before it), so that a reader finds them without looking through the events of other steps; 0 for none.
    virtual int GetLastBeyondList() const { return 0; }
    virtual void SetLastBeyondList(int) {}

    int32_t GetTag() const { return m_tag; }
    void SetTag(int32_t tag) { m_tag = tag; }

protected:
    // For records whose payload is a member of their own: they point the base at it in their constructor.
    void SetPayload(uint8_t* payload, int payloadSize)
    {
        m_data = payload;
        m_size = payloadSize;
    }

    int32_t m_tag = 0;
    uint8_t* m_data = nullptr;
    int m_size = 0;
};
