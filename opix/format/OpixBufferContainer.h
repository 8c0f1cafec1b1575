// The memory behind a buffer. The base holds none: it allocates nothing and answers every pointer request
// with null, which is what a buffer without a usable format has. Pointers are only handed out for scans
// inside the allocation, so no request can reach memory the container does not own.
#pragma once

#include "opix/OpixBuffer.h"

#include <cstddef>
#include <cstdint>

namespace opix {

class OpixBuffer::Container {
public:
    virtual ~Container();

    // Lays out memory (not initialised) for noScans scans of format; false when that is not possible.
    virtual bool allocate(const DataFormat* format, int noScans);
    // The sub-component's bytes in one scan.
    virtual const uint8_t* getReadPointer(const char* component, const char* subComponent, int scan) const;
    virtual uint8_t* getWritePointer(const char* component, const char* subComponent, int scan);
    // The block holding one sub-component's bytes of every scan (SUBCOMPONENT layout only).
    virtual const uint8_t* getSubComponentBlock(const char* component, const char* subComponent) const;
    virtual uint8_t* getSubComponentBlock(const char* component, const char* subComponent);
    // The one block of all scans (SCAN layout only).
    virtual const uint8_t* getBlock() const;
    virtual uint8_t* getBlock();
    virtual void clear();

    // Scans the memory was laid out for.
    int scans() const { return m_noScans; }

protected:
    const DataFormat* m_format = nullptr; // the buffer's copy, not owned
    int m_noScans = 0;
};

} // namespace opix
