// The mean of the positive samples of the step, 0 when there is none: a camera marks the points of a
// profile it did not see with 0, so those points do not pull the mean of the profiles down.
#pragma once

#include "Aggregate.h"
#include "AggregateArithmetic.h"

template <typename TSample, typename TAccumulator>
class CAggregateVnx : public CAggregate<TSample, TAccumulator> {
protected:
    bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) override
    {
        (void)firstSample;
        if (!IsPositiveSample(sample))
            return false;
        accumulator = WrappingAdd(accumulator, sample);
        return true;
    }

    void Finish(TAccumulator& accumulator, int taken) override { accumulator = MeanOf(accumulator, taken); }
};
