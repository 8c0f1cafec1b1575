#include "SignalDataValues.h"

#include <algorithm>

namespace {

// Removes up to count entries from the front of one repeated field; the number removed.
template <typename Repeated>
int DropFront(Repeated& field, int count)
{
    const int dropped = std::min(count, field.size());
    if (dropped > 0)
        field.erase(field.begin(), field.begin() + dropped);
    return dropped;
}

}  // namespace

namespace SignalDataValues {

int Count(const zav::protobuf::SignalData& data)
{
    return data.yvalues_size() + data.yplots_size() + data.xyvalues_size() + data.xyplots_size() +
           data.xyzvalues_size() + data.xyzplots_size() + data.linesegments_size() + data.linesegmentplots_size() +
           data.stringdata_size() + data.binarydata_size();
}

void DropFirst(zav::protobuf::SignalData& data, int count)
{
    count -= DropFront(*data.mutable_yvalues(), count);
    count -= DropFront(*data.mutable_yplots(), count);
    count -= DropFront(*data.mutable_xyvalues(), count);
    count -= DropFront(*data.mutable_xyplots(), count);
    count -= DropFront(*data.mutable_xyzvalues(), count);
    count -= DropFront(*data.mutable_xyzplots(), count);
    count -= DropFront(*data.mutable_linesegments(), count);
    count -= DropFront(*data.mutable_linesegmentplots(), count);
    count -= DropFront(*data.mutable_stringdata(), count);
    DropFront(*data.mutable_binarydata(), count);
}

}  // namespace SignalDataValues
