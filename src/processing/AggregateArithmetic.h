// Wrapping integer sums for the accumulators of the averaging aggregates: a long run of large samples wraps
// around in the accumulator's width, as the accumulator's size promises, instead of overflowing a signed
// type (which C++ leaves undefined).
#pragma once

#include <type_traits>

template <typename TAccumulator, typename TSample>
TAccumulator WrappingAdd(TAccumulator accumulator, TSample sample)
{
    using Unsigned = std::make_unsigned_t<TAccumulator>;
    return static_cast<TAccumulator>(static_cast<Unsigned>(accumulator) +
                                     static_cast<Unsigned>(static_cast<TAccumulator>(sample)));
}

// True for a sample that the camera and TQS aggregates take: above 0 (for unsigned types: not 0).
template <typename TSample>
bool IsPositiveSample(TSample sample)
{
    if constexpr (std::is_signed<TSample>::value)
        return sample > 0;
    else
        return sample != 0;
}

// acc / taken truncated toward zero, 0 when nothing was taken.
template <typename TAccumulator>
TAccumulator MeanOf(TAccumulator accumulator, int taken)
{
    if (taken <= 0)
        return TAccumulator{};
    return static_cast<TAccumulator>(accumulator / static_cast<TAccumulator>(taken));
}
