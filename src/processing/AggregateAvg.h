// The mean of the samples of the step by integer division truncating toward zero (the analogue channels).
// The sum runs in the wider accumulator and wraps in its width.
#pragma once

#include "Aggregate.h"
#include "AggregateArithmetic.h"

template <typename TSample, typename TAccumulator>
class CAggregateAvg : public CAggregate<TSample, TAccumulator> {
protected:
    bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) override
    {
        (void)firstSample;
        accumulator = WrappingAdd(accumulator, sample);
        return true;
    }

    void Finish(TAccumulator& accumulator, int taken) override { accumulator = MeanOf(accumulator, taken); }
};
