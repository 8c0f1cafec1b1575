// A copy of a run of records of a device ring that the device thread keeps writing while the data thread
// aggregates them. A fast camera fills its ring in half a second; aggregating a domain's profiles value by
// value can take longer than that on a busy machine, and the ring would hand the camera's new profiles out
// in the middle of it. The copy is taken in one short pass, each record held while it is copied (the device
// thread gives its slot to a newer sample only after that), and kept only when the ring still held every
// record of the run: the aggregates then read records that nothing writes any more, under the same absolute
// indices as in the ring.
#pragma once

#include "core/DataVectorBuffer.h"
#include "core/OwnedDataVector.h"

#include <cstdint>

class CRingRangeCopy {
public:
    // Copies the records first..last of the ring; false when the ring no longer holds one of them whole
    // (it left, or the device thread took its slot while it was copied): the range must be found again, and
    // the copy then holds no record.
    bool Take(const CDataVectorBuffer& ring, int first, int last);
    // The copied records, at the indices they had in the ring.
    const CDataVectorBuffer& Records() const { return m_copy; }

private:
    // Enough records of the ring's record size for a range of that many records.
    void Reserve(const CDataVectorBuffer& ring, int records, int payloadBytes);
    bool CopyRecords(const CDataVectorBuffer& ring, int first, int last);
    // The copy's records numbered first..last, before any of the ring's is held: a thread that holds a record
    // of a ring takes no ring's lock.
    bool Number(int first, int last);

    CDataVectorBuffer m_copy;
    int m_capacity = 0;
    int m_payloadBytes = -1;
};
