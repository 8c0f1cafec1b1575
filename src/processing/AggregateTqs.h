// The smallest positive sample of the step, 0 when there is none: zeros and negative samples mark
// readings the sensor did not make.
#pragma once

#include "Aggregate.h"
#include "AggregateArithmetic.h"

template <typename TSample, typename TAccumulator>
class CAggregateTqs : public CAggregate<TSample, TAccumulator> {
protected:
    bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) override
    {
        (void)firstSample;
        if (!IsPositiveSample(sample))
            return false;
        if (accumulator == 0 || sample < static_cast<TSample>(accumulator))
            accumulator = sample;
        return true;
    }
};
