// The whole part of the step's newest record, copied byte for byte (blocks, camera indices, GPS fields).
// Parts of different byte sizes are left alone: the plan pairs a field with the signal that carries it.
#pragma once

#include "Aggregate.h"

#include <cstdint>

class CAggregateCopy : public CAggregate<uint8_t, uint8_t> {
public:
    void Aggregate(const CDataVectorBuffer& source, const CDataHandler& sourceHandler, bool sourceValuePart,
                   int first, int last, CDataVector& target, const CDataHandler& targetHandler,
                   bool targetValuePart) override;

protected:
    bool Add(uint8_t& accumulator, uint8_t sample, bool firstSample) override
    {
        (void)accumulator;
        (void)sample;
        (void)firstSample;
        return false;
    }
};
