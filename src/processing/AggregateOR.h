// The bitwise OR of the samples of the step (the digital inputs: a bit set once in the step stays set).
#pragma once

#include "Aggregate.h"

template <typename TSample, typename TAccumulator>
class CAggregateOR : public CAggregate<TSample, TAccumulator> {
protected:
    bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) override
    {
        (void)firstSample;
        accumulator = static_cast<TAccumulator>(accumulator | sample);
        return true;
    }
};
