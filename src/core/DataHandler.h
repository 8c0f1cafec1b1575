// Where one value sits in a record and of what type: the raw value as a device delivers it and the
// calculated value that the data thread stores. Raw and signal handlers (the data model) derive from it;
// record layouts and the value conversions only need this base.
#pragma once

#include <cstdint>
#include <string>

class CDataHandler {
public:
    virtual ~CDataHandler() = default;

    virtual void Reset();
    // Stores the positions and derives the element counts from the element sizes of the types.
    virtual void Init(int32_t rawOffset, uint32_t rawSize, int32_t valueOffset, uint32_t valueSize);

    virtual uint8_t* GetRawAddress(uint8_t* base) const { return base + m_rawOffset; }
    virtual uint8_t* GetValueAddress(uint8_t* base) const { return base + m_valueOffset; }
    virtual int32_t GetRawOffset() const { return m_rawOffset; }
    virtual int32_t GetValueOffset() const { return m_valueOffset; }
    virtual uint32_t GetRawSize() const { return m_rawSize; }
    virtual uint32_t GetValueSize() const { return m_valueSize; }
    virtual uint32_t GetRawCount() const { return m_rawCount; }
    virtual uint32_t GetValueCount() const { return m_valueCount; }

    virtual int32_t GetRawType() const = 0;
    virtual int32_t GetValueType() const = 0;
    virtual int32_t GetRawElementSize() const;
    virtual int32_t GetValueElementSize() const;

    virtual std::string GetSymbol() const = 0;
    virtual std::string GetChannelName() const = 0;
    virtual std::string GetThirdName() const = 0;

protected:
    void ComputeCounts();

    int32_t m_rawOffset = 0;
    uint32_t m_rawSize = 0;
    uint32_t m_rawCount = 0;
    int32_t m_valueOffset = 0;
    uint32_t m_valueSize = 0;
    uint32_t m_valueCount = 0;
};
