// One signal's values of a ring's record, copied while the record is held, for a GUI connection that encodes
// them afterwards: the record is held as long as the copy of its value block takes, not as long as an
// encoding into a reply does. The data thread gives the oldest step's slot to a new step only once its
// readers are done, and a reader that is held off the processors (a busy machine with few of them) while it
// holds a record would hold the data thread up with it.
#pragma once

#include "core/DataObjectBuffer.h"
#include "core/OwnedDataVector.h"

class CDataHandler;

class CHeldValueCopy {
public:
    // The record of the index as the ring held it, with the handler's value block copied and its absolute
    // index; the rest of its payload is not the record's. Null when the ring does not hold the index committed,
    // or the value block lies outside the record. Valid until the next Take.
    CDataVector* Take(const CDataObjectBuffer& ring, int index, const CDataHandler& handler);

private:
    COwnedDataVector m_copy;
};
