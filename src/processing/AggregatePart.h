// Which part of a record a data handler describes for an aggregate: the raw part as the device delivers
// it, or the calculated value part. Both give an offset, an element size, an element count and a byte size.
#pragma once

#include "core/DataHandler.h"

#include <cstdint>

struct AggregatePart {
    int32_t offset = 0;
    int32_t elementSize = 0;
    int32_t elementCount = 0;
    int64_t byteSize = 0;

    static AggregatePart Of(const CDataHandler& handler, bool valuePart)
    {
        AggregatePart part;
        if (valuePart) {
            part.offset = handler.GetValueOffset();
            part.elementSize = handler.GetValueElementSize();
            part.elementCount = static_cast<int32_t>(handler.GetValueCount());
            part.byteSize = handler.GetValueSize();
        } else {
            part.offset = handler.GetRawOffset();
            part.elementSize = handler.GetRawElementSize();
            part.elementCount = static_cast<int32_t>(handler.GetRawCount());
            part.byteSize = handler.GetRawSize();
        }
        return part;
    }

    // True when bytes of the element lie inside a payload of payloadBytes.
    bool Holds(int element, int bytes, int payloadBytes) const
    {
        const int64_t start = static_cast<int64_t>(offset) + static_cast<int64_t>(element) * elementSize;
        return offset >= 0 && element >= 0 && start + bytes <= payloadBytes;
    }
};
