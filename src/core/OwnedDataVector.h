// A record whose payload is a block of its own of any size, for copies of records taken out of a ring: the
// copy outlives the hold on the ring's record and can be read while the ring goes on.
#pragma once

#include "DataVector.h"

#include <cstdint>
#include <vector>

class COwnedDataVector : public CDataVector {
public:
    // A payload of that size; what it held before stays where it fits, new bytes are zero.
    void Resize(int payloadBytes);

private:
    std::vector<uint8_t> m_bytes;
};
