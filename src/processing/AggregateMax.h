// The largest sample of the step (the wheel counters); the first sample of the range is the starting value.
#pragma once

#include "Aggregate.h"

template <typename TSample, typename TAccumulator>
class CAggregateMax : public CAggregate<TSample, TAccumulator> {
protected:
    bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) override
    {
        if (firstSample || sample > static_cast<TSample>(accumulator))
            accumulator = sample;
        return true;
    }
};
