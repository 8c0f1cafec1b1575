// A copy of a run of records of a device ring that the device thread keeps writing while the data thread
// aggregates them. A fast camera fills its ring in half a second; aggregating a domain's profiles value by
// value can take longer than that on a busy machine, and the ring would hand the camera's new profiles out
// in the middle of it. The copy is taken in one short pass and kept only when the ring still held every
// copied record at its end, so the aggregates read records that nothing writes any more, under the same
// absolute indices as in the ring.
#pragma once

#include "core/DataVectorBuffer.h"

#include <cstdint>
#include <vector>

class CRingRangeCopy {
public:
    // Copies the records first..last of the ring; false when the ring no longer holds one of them whole
    // (it left, or the device thread took its slot while it was copied): the range must be found again.
    bool Take(const CDataVectorBuffer& ring, int first, int last);
    // The copied records, at the indices they had in the ring.
    const CDataVectorBuffer& Records() const { return m_copy; }

private:
    // A record whose payload is a copy of another's of any size.
    class CCopiedRecord : public CDataVector {
    public:
        void Resize(int payloadBytes);

    private:
        std::vector<uint8_t> m_bytes;
    };

    // Enough records of the ring's record size for a range of that many records.
    void Reserve(const CDataVectorBuffer& ring, int records, int payloadBytes);
    // The ring's oldest index once every copied byte was read.
    static int OldestAfterCopy(const CDataVectorBuffer& ring);

    CDataVectorBuffer m_copy;
    int m_capacity = 0;
    int m_payloadBytes = -1;
};
