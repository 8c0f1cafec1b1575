// The bitwise AND of the samples of the step; the first sample of the range is the starting value.
#pragma once

#include "Aggregate.h"

template <typename TSample, typename TAccumulator>
class CAggregateAND : public CAggregate<TSample, TAccumulator> {
protected:
    bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) override
    {
        accumulator = firstSample ? static_cast<TAccumulator>(sample) : static_cast<TAccumulator>(accumulator & sample);
        return true;
    }
};
