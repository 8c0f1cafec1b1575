#include "SignalDataValues.h"

#include <google/protobuf/io/coded_stream.h>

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

// Removes up to count entries from the back of one repeated field; the number removed.
template <typename Repeated>
int DropBack(Repeated& field, int count)
{
    const int dropped = std::min(count, field.size());
    if (dropped > 0)
        field.erase(field.end() - dropped, field.end());
    return dropped;
}

// Every value field has a number below 16: one byte of tag per entry.
constexpr std::size_t kTagBytes = 1;

std::size_t LengthDelimitedBytes(std::size_t length)
{
    return kTagBytes + google::protobuf::io::CodedOutputStream::VarintSize64(length) + length;
}

std::size_t EntryBytes(double) { return kTagBytes + sizeof(double); }
std::size_t EntryBytes(const std::string& text) { return LengthDelimitedBytes(text.size()); }
std::size_t EntryBytes(const google::protobuf::MessageLite& message)
{
    return LengthDelimitedBytes(message.ByteSizeLong());
}

// The bytes of the entries of one field from its first-th on; first is lowered by the field's size, so that
// the fields can be measured one after the other as one sequence.
template <typename Repeated>
std::size_t FieldBytesFrom(const Repeated& field, int& first)
{
    std::size_t bytes = 0;
    for (int i = std::max(first, 0); i < field.size(); ++i)
        bytes += EntryBytes(field.Get(i));
    first -= field.size();
    return bytes;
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

void DropLast(zav::protobuf::SignalData& data, int count)
{
    count -= DropBack(*data.mutable_binarydata(), count);
    count -= DropBack(*data.mutable_stringdata(), count);
    count -= DropBack(*data.mutable_linesegmentplots(), count);
    count -= DropBack(*data.mutable_linesegments(), count);
    count -= DropBack(*data.mutable_xyzplots(), count);
    count -= DropBack(*data.mutable_xyzvalues(), count);
    count -= DropBack(*data.mutable_xyplots(), count);
    count -= DropBack(*data.mutable_xyvalues(), count);
    count -= DropBack(*data.mutable_yplots(), count);
    DropBack(*data.mutable_yvalues(), count);
}

std::size_t EncodedBytesFrom(const zav::protobuf::SignalData& data, int first)
{
    std::size_t bytes = FieldBytesFrom(data.yvalues(), first);
    bytes += FieldBytesFrom(data.yplots(), first);
    bytes += FieldBytesFrom(data.xyvalues(), first);
    bytes += FieldBytesFrom(data.xyplots(), first);
    bytes += FieldBytesFrom(data.xyzvalues(), first);
    bytes += FieldBytesFrom(data.xyzplots(), first);
    bytes += FieldBytesFrom(data.linesegments(), first);
    bytes += FieldBytesFrom(data.linesegmentplots(), first);
    bytes += FieldBytesFrom(data.stringdata(), first);
    bytes += FieldBytesFrom(data.binarydata(), first);
    return bytes;
}

}  // namespace SignalDataValues
