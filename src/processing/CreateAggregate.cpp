/*
 * Turns an aggregation kind and a raw data type, both known only at run time, into an aggregate
 * compiled for exactly those types. CreateAggregate picks the class template by kind, and one of
 * three helpers picks its sample and accumulator types by raw type. A new kind belongs with the
 * helper whose accumulator width suits its arithmetic.
 */
#include "CreateAggregate.h"

#include "AggregateAND.h"
#include "AggregateAvg.h"
#include "AggregateCopy.h"
#include "AggregateIrc.h"
#include "AggregateLast.h"
#include "AggregateMax.h"
#include "AggregateMin.h"
#include "AggregateOR.h"
#include "AggregateTqs.h"
#include "AggregateVnx.h"

#include "core/DataTypeInfo.h"
#include "model/AggregationKind.h"

namespace {

// A kind that reduces in the sample's own type.
template <template <typename, typename> class TKind>
std::unique_ptr<CAggregateBase> InSampleType(int32_t rawType)
{
    // The kinds made here keep one of the samples as their result, or 0, so the accumulator never
    // needs more room than a sample.
    switch (rawType) {
    case RAW_UINT8: return std::make_unique<TKind<uint8_t, uint8_t>>();
    case RAW_UINT16: return std::make_unique<TKind<uint16_t, uint16_t>>();
    case RAW_UINT32: return std::make_unique<TKind<uint32_t, uint32_t>>();
    case RAW_UINT64: return std::make_unique<TKind<uint64_t, uint64_t>>();
    case RAW_INT8: return std::make_unique<TKind<int8_t, int8_t>>();
    case RAW_INT16: return std::make_unique<TKind<int16_t, int16_t>>();
    case RAW_INT32: return std::make_unique<TKind<int32_t, int32_t>>();
    case RAW_INT64: return std::make_unique<TKind<int64_t, int64_t>>();
    default: return nullptr;
    }
}

// A kind that sums into a wider accumulator.
template <template <typename, typename> class TKind>
std::unique_ptr<CAggregateBase> InWiderSum(int32_t rawType)
{
    // The accumulator width limits how many samples a mean can take: for RAW_UINT8, 257 samples of
    // 255 sum to 65535, the most a uint16_t holds, and one more wraps the sum to 254 and the mean
    // to 0. The 64-bit types have no wider partner and sum in their own width.
    switch (rawType) {
    case RAW_UINT8: return std::make_unique<TKind<uint8_t, uint16_t>>();
    case RAW_UINT16: return std::make_unique<TKind<uint16_t, uint32_t>>();
    case RAW_UINT32: return std::make_unique<TKind<uint32_t, uint64_t>>();
    case RAW_UINT64: return std::make_unique<TKind<uint64_t, uint64_t>>();
    case RAW_INT8: return std::make_unique<TKind<int8_t, int16_t>>();
    case RAW_INT16: return std::make_unique<TKind<int16_t, int32_t>>();
    case RAW_INT32: return std::make_unique<TKind<int32_t, int64_t>>();
    case RAW_INT64: return std::make_unique<TKind<int64_t, int64_t>>();
    default: return nullptr;
    }
}

// The bitwise kinds serve only the narrow digital-input types.
template <template <typename, typename> class TKind>
std::unique_ptr<CAggregateBase> Bitwise(int32_t rawType)
{
    // 32-bit and 64-bit types give null here, although InSampleType accepts them.
    switch (rawType) {
    case RAW_UINT8: return std::make_unique<TKind<uint8_t, uint8_t>>();
    case RAW_UINT16: return std::make_unique<TKind<uint16_t, uint16_t>>();
    case RAW_INT8: return std::make_unique<TKind<int8_t, int8_t>>();
    case RAW_INT16: return std::make_unique<TKind<int16_t, int16_t>>();
    default: return nullptr;
    }
}

}  // namespace

// The caller owns the new aggregate. Null means that the kind is unknown or does not support the
// raw type, so test the result before use.
std::unique_ptr<CAggregateBase> CreateAggregate(int32_t aggregationKind, int32_t rawDataType)
{
    switch (aggregationKind) {
    case AGGREGATION_MIN: return InSampleType<CAggregateMin>(rawDataType);
    case AGGREGATION_MAX: return InSampleType<CAggregateMax>(rawDataType);
    case AGGREGATION_TQS: return InSampleType<CAggregateTqs>(rawDataType);
    case AGGREGATION_AVG: return InWiderSum<CAggregateAvg>(rawDataType);
    case AGGREGATION_VNX: return InWiderSum<CAggregateVnx>(rawDataType);
    case AGGREGATION_OR: return Bitwise<CAggregateOR>(rawDataType);
    case AGGREGATION_AND: return Bitwise<CAggregateAND>(rawDataType);
    case AGGREGATION_IRC:
        // The samples are read as 16-bit counter readings even though the type named is 64 bits
        // wide; the 64 bits are the width of the position that is stored.
        if (rawDataType == RAW_UINT64 || rawDataType == RAW_INT64)
            return std::make_unique<CAggregateIrc<uint16_t, int64_t>>();
        return nullptr;
    // Copying moves bytes without interpreting them, so this kind and the next accept every raw
    // type.
    case AGGREGATION_COPY: return std::make_unique<CAggregateCopy>();
    case AGGREGATION_LAST: return std::make_unique<CAggregateLast>();
    default: return nullptr;
    }
}
