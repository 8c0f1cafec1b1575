/*
 * Copies one part of the record 'last' into the target as a single block, in place of the element
 * loop of CAggregate, so the inherited Add, Finish and Store are not called. With first 10 and
 * last 14 only record 14 is read.
 */
#include "AggregateCopy.h"

#include <cstring>

void CAggregateCopy::Aggregate(const CDataVectorBuffer& source, const CDataHandler& sourceHandler,
                               bool sourceValuePart, int first, int last, CDataVector& target,
                               const CDataHandler& targetHandler, bool targetValuePart)
{
    const AggregatePart from = AggregatePart::Of(sourceHandler, sourceValuePart);
    const AggregatePart to = AggregatePart::Of(targetHandler, targetValuePart);
    // Tested before the record is checked, so a size mismatch returns quietly even where the
    // record is missing.
    if (from.byteSize != to.byteSize)
        return;
    const CDataVector* record = last >= 0 ? source.Get(last) : nullptr;
    const int bytes = static_cast<int>(from.byteSize);
    // Both parts must lie inside their records, or the copy would read or write past them.
    const auto inside = [bytes](const AggregatePart& part, const CDataVector& vector) {
        // Summed in 64 bits, so that a large offset cannot overflow and pass the test.
        return vector.GetData() != nullptr && part.offset >= 0 &&
               static_cast<int64_t>(part.offset) + bytes <= vector.GetSize();
    };
    if (record == nullptr || !inside(from, *record) || !inside(to, target))
        throw ZavAggregateException(Poco::format("(%d - %d - %d) - invalid data handler!", first, last, last));
    std::memmove(target.GetDataAt(to.offset), record->GetDataAt(from.offset), static_cast<size_t>(bytes));
}
