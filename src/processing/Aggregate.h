// The element-by-element reduction shared by the numeric aggregates. For every element of the source part
// the accumulator starts at zero, takes the samples of the step's records in index order (Add decides
// whether a sample counts), is finished (Finish) and is stored into the target record (Store). Nothing is
// allocated on this path: the accumulator is a local value and each sample is read once in place.
//
// TSample is the channel's raw type, TAccumulator the type the kind reduces in (wider for sums).
#pragma once

#include "AggregateBase.h"
#include "AggregatePart.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cstring>

template <typename TSample, typename TAccumulator>
class CAggregate : public CAggregateBase {
public:
    void Aggregate(const CDataVectorBuffer& source, const CDataHandler& sourceHandler, bool sourceValuePart,
                   int first, int last, CDataVector& target, const CDataHandler& targetHandler,
                   bool targetValuePart) override
    {
        const AggregatePart part = AggregatePart::Of(sourceHandler, sourceValuePart);
        for (int element = 0; element < part.elementCount; ++element) {
            TAccumulator accumulator{};
            int taken = 0;
            for (int index = first; index <= last; ++index) {
                const CDataVector* record = index >= 0 ? source.Get(index) : nullptr;
                // A sample must lie inside the record it is read from; a handler that points elsewhere is
                // as unusable as a record the ring no longer holds.
                if (record == nullptr || record->GetData() == nullptr ||
                    !part.Holds(element, static_cast<int>(sizeof(TSample)), record->GetSize()))
                    throw ZavAggregateException(
                        Poco::format("(%d - %d - %d)[%d] - invalid data handler!", first, index, last, element));
                TSample sample;
                std::memcpy(&sample, record->GetDataAt(part.offset + element * part.elementSize), sizeof(TSample));
                if (Add(accumulator, sample, index == first))
                    ++taken;
            }
            Finish(accumulator, taken);
            Store(accumulator, target, targetHandler, targetValuePart, element);
        }
    }

protected:
    // Takes one sample; returns whether it counted.
    virtual bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) = 0;
    virtual void Finish(TAccumulator& accumulator, int taken)
    {
        (void)accumulator;
        (void)taken;
    }
    // Writes the result as a value of the sample type (the low bytes of a wider accumulator).
    virtual void Store(TAccumulator& accumulator, CDataVector& target, const CDataHandler& targetHandler,
                       bool targetValuePart, int element)
    {
        const TSample result = static_cast<TSample>(accumulator);
        StoreBytes(&result, sizeof(result), target, targetHandler, targetValuePart, element);
    }

    // Copies the result into the target element. A target element wider than the result gets the result in
    // its low bytes and zeros above; one outside the target record is refused, never written.
    static void StoreBytes(const void* result, size_t resultBytes, CDataVector& target,
                           const CDataHandler& targetHandler, bool targetValuePart, int element)
    {
        const AggregatePart part = AggregatePart::Of(targetHandler, targetValuePart);
        if (part.elementSize <= 0)
            return;
        if (target.GetData() == nullptr || !part.Holds(element, part.elementSize, target.GetSize()))
            throw ZavAggregateException(
                Poco::format("Aggregate::Store - element %d lies outside the target record!", element));
        uint8_t* address = target.GetDataAt(part.offset + element * part.elementSize);
        const size_t copied = std::min(resultBytes, static_cast<size_t>(part.elementSize));
        std::memcpy(address, result, copied);
        std::memset(address + copied, 0, static_cast<size_t>(part.elementSize) - copied);
    }
};
