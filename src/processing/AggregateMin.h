// The smallest sample of the step; the first sample of the range is the starting value.
#pragma once

#include "Aggregate.h"

template <typename TSample, typename TAccumulator>
class CAggregateMin : public CAggregate<TSample, TAccumulator> {
protected:
    bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) override
    {
        if (firstSample || sample < static_cast<TSample>(accumulator))
            accumulator = sample;
        return true;
    }
};
