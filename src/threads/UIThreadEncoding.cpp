// Turns the chosen records of a bound signal into one SignalData message: key, type and first index, then
// record by record the signal's values in the form its signal data type prescribes. Values are read in
// place from the ring's records through the signal's data handler.
#include "UIThread.h"

#include "SignalDataValues.h"

#include "core/DataHandler.h"
#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

const int kAggregateMinimum = 0;
const int kAggregateMaximum = 1;
const int kAggregateMean = 2;

// One value of an array by its value type. Integers are signed here: the raw camera profiles are 16-bit
// signed distances, which an unsigned reading would turn into numbers near 65536.
double ArrayValueToDouble(int32_t valueType, const uint8_t* value)
{
    switch (valueType) {
    case VALUE_INT8: {
        int8_t number;
        std::memcpy(&number, value, sizeof number);
        return number;
    }
    case VALUE_INT16: {
        int16_t number;
        std::memcpy(&number, value, sizeof number);
        return number;
    }
    case VALUE_INT32: {
        int32_t number;
        std::memcpy(&number, value, sizeof number);
        return number;
    }
    case VALUE_INT64: {
        int64_t number;
        std::memcpy(&number, value, sizeof number);
        return static_cast<double>(number);
    }
    default:
        return DataTypeInfo::ToFloat64(valueType, value);
    }
}

void RequireHandler(const S_SignalRecord& record)
{
    if (record.handler == nullptr)
        throw ZavLogicException("SignalData::Init - invalid handler!");
}

// Whether the record holds a value of the signal, as far as the range taken for this encoding tells.
bool HoldsValue(const S_SignalRecord& record, const CDataVector& vector)
{
    return !record.limitedToHeld || (record.heldFrom <= vector.GetAbsIndex() && vector.GetAbsIndex() <= record.heldTo);
}

void SetKeyAndType(zav::protobuf::SignalData& data, const S_SignalRecord& record)
{
    zav::protobuf::SignalKey* key = data.mutable_signalkey();
    key->Clear();
    key->set_domain(record.domain);
    key->set_signalid(record.signal);
    key->set_israwdata(record.raw);
    data.set_signaldatatype(static_cast<zav::protobuf::SignalDataType>(record.type));
}

}  // namespace

void CUIThread::ReadValues(const S_SignalRecord& record, const CDataVector& vector, std::vector<double>& values)
{
    RequireHandler(record);
    const int32_t valueType = record.handler->GetValueType();
    const int32_t elementBytes = DataTypeInfo::ValueElementSize(valueType);
    const uint32_t count = record.handler->GetValueCount();
    const uint8_t* first = vector.GetDataAt(record.handler->GetValueOffset());
    if (!HoldsValue(record, vector)) {
        values.assign(count, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    values.resize(count);
    // Each value by its own type: the raw camera profiles are 16-bit integers, the rest 64-bit floats.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = ArrayValueToDouble(valueType, first + static_cast<std::size_t>(i) * elementBytes);
}

int CUIThread::GetDataBuffer(zav::protobuf::SignalData& data, S_SignalRecord& record, int first, int last)
{
    data.set_index(static_cast<uint64_t>(static_cast<int64_t>(first)));
    SetKeyAndType(data, record);
    if (record.buffer == nullptr)
        return first;
    // Indices the ring does not hold yield nothing, so only the held ones are visited: a range asked for
    // by the GUI may be far wider than the ring. The answer's index is the step of its first value. A live
    // ring that gives up the first record before it is read is asked once more for its oldest.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int from = std::max(first, record.buffer->GetFirst());
        const int to = std::min(last, record.buffer->GetLast());
        if (from < 0 || from > to)
            return first;
        std::vector<int> valuesAfter;
        const int next = AppendDataBuffer(data, record, from, to, &valuesAfter);
        if (next > from)
            return IndexFirstValued(data, from, next, valuesAfter);
        if (record.buffer->GetFirst() <= from)
            break;
    }
    return first;
}

int CUIThread::IndexFirstValued(zav::protobuf::SignalData& data, int from, int next,
                                const std::vector<int>& valuesAfter)
{
    const int read = next - from;
    int firstValued = 0;
    while (firstValued < read && valuesAfter[static_cast<std::size_t>(firstValued)] == 0)
        ++firstValued;
    if (firstValued < read)
        data.set_index(static_cast<uint64_t>(static_cast<int64_t>(from + firstValued)));
    return next;
}

int CUIThread::AppendDataBuffer(zav::protobuf::SignalData& data, S_SignalRecord& record, int from, int to,
                                std::vector<int>* valuesAfter)
{
    // One look at the valid range for the whole range: the data thread may extend it meanwhile, which only
    // makes values valid that this answer then sends as none.
    record.limitedToHeld = record.state != nullptr && record.handlerIndex >= 0;
    if (record.limitedToHeld) {
        const S_ValidRange held = record.state->GetRange(record.handlerIndex);
        record.heldFrom = held.from;
        record.heldTo = held.to;
    }
    const int valuesBefore = SignalDataValues::Count(data);
    int index = from;
    try {
        // The values are those of consecutive steps: a step the ring no longer holds ends them. Each record is
        // held while its values are copied out (an event while it is encoded: its texts lie outside the
        // payload), so the data thread, which may be about to give up the oldest, waits no longer than that
        // copy, also when this thread is kept off the processors in the middle of its encoding.
        for (; index <= to; ++index) {
            std::optional<CDataObjectBuffer::CHeldRecord> heldWhole;
            CDataVector* vector = nullptr;
            if (record.type == zav::protobuf::stringData || record.handler == nullptr) {
                heldWhole.emplace(*record.buffer, index);
                vector = static_cast<CDataVector*>(heldWhole->Get());
            } else {
                vector = m_valueCopy.Take(*record.buffer, index, *record.handler);
            }
            if (vector == nullptr)
                break;
            const int valuesOfEarlierSteps = SignalDataValues::Count(data);
            GetData(data, record, vector);
            // A step whose values do not fit the reply any more ends it; the steps before it stay whole.
            const std::size_t stepBytes = SignalDataValues::EncodedBytesFrom(data, valuesOfEarlierSteps);
            if (!m_replyRoom.TakeForStep(stepBytes, record.domain, record.signal, index)) {
                SignalDataValues::DropLast(data, SignalDataValues::Count(data) - valuesOfEarlierSteps);
                break;
            }
            if (valuesAfter != nullptr)
                valuesAfter->push_back(SignalDataValues::Count(data) - valuesBefore);
        }
    } catch (...) {
        record.limitedToHeld = false;
        throw;
    }
    record.limitedToHeld = false;
    return index;
}

void CUIThread::GetDataCustom(zav::protobuf::SignalData&, S_SignalRecord&)
{
    throw ZavLogicException("UIThread::GetDataCustom - not implemented");
}

void CUIThread::GetDataUnbound(zav::protobuf::SignalData& data, S_SignalRecord& record)
{
    data.set_index(0);
    SetKeyAndType(data, record);
}

void CUIThread::GetData(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    if (vector == nullptr)
        return;
    if (record.raw)
        throw ZavLogicException(
            Poco::format("UIThread::GetData - not implemented send the '%s:%s'->RAW data", record.domain, record.signal));
    switch (record.type) {
    case zav::protobuf::yValues:
        GetDataYValues(data, record, vector);
        break;
    case zav::protobuf::yPlots:
        GetDataYPlots(data, record, vector);
        break;
    case zav::protobuf::xyValues:
        GetDataXYValues(data, record, vector);
        break;
    case zav::protobuf::xyPlots:
        GetDataXYPlots(data, record, vector);
        break;
    case zav::protobuf::xyzValues:
        GetDataXYZValues(data, record, vector);
        break;
    case zav::protobuf::xyzPlots:
        GetDataXYZArray(data, record, vector);
        break;
    case zav::protobuf::lineSegments:
        GetDataLineSegment(data, record, vector);
        break;
    case zav::protobuf::lineSegmentPlots:
        GetDataLineSegmentPlots(data, record, vector);
        break;
    case zav::protobuf::stringData:
        GetDataString(data, record, vector);
        break;
    case zav::protobuf::binaryData:
        GetDataBinary(data, record, vector);
        break;
    default:
        break;
    }
}

void CUIThread::GetDataYValues(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    RequireHandler(record);
    if (!HoldsValue(record, *vector)) {
        data.add_yvalues(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    data.add_yvalues(DataTypeInfo::ToFloat64(record.handler->GetValueType(),
                                             vector->GetDataAt(record.handler->GetValueOffset())));
}

void CUIThread::GetDataYPlots(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    std::vector<double> values;
    ReadValues(record, *vector, values);
    zav::protobuf::YValues* plot = data.add_yplots();
    for (double value : values)
        plot->add_yvalues(value);
}

void CUIThread::GetDataXYValues(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    std::vector<double> values;
    ReadValues(record, *vector, values);
    if (values.size() < 2)
        return;
    zav::protobuf::XYPair* pair = data.add_xyvalues();
    pair->set_x(values[0]);
    pair->set_y(values[1]);
}

void CUIThread::GetDataXYPlots(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    std::vector<double> values;
    ReadValues(record, *vector, values);
    const std::size_t half = values.size() / 2;
    zav::protobuf::XYValues* plot = data.add_xyplots();
    for (std::size_t i = 0; i < half; ++i) {
        zav::protobuf::XYPair* pair = plot->add_xyvalues();
        pair->set_x(values[i]);
        pair->set_y(values[half + i]);
    }
}

void CUIThread::GetDataXYZValues(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    std::vector<double> values;
    ReadValues(record, *vector, values);
    if (values.size() < 3)
        return;
    zav::protobuf::XYZTriplet* triplet = data.add_xyzvalues();
    triplet->set_x(values[0]);
    triplet->set_y(values[1]);
    triplet->set_z(values[2]);
}

void CUIThread::GetDataXYZArray(zav::protobuf::SignalData&, S_SignalRecord&, CDataVector*)
{
    throw ZavLogicException("UIThread::GetDataXYZArray - not implemented!");
}

void CUIThread::GetDataString(zav::protobuf::SignalData&, S_SignalRecord&, CDataVector*)
{
    throw ZavLogicException("UIThread::GetDataString - not implemented!");
}

void CUIThread::GetDataBinary(zav::protobuf::SignalData&, S_SignalRecord&, CDataVector*)
{
    throw ZavLogicException("UIThread::GetDataBinary - not implemented!");
}

void CUIThread::GetDataLineSegment(zav::protobuf::SignalData&, S_SignalRecord&, CDataVector*)
{
    throw ZavLogicException("UIThread::GetDataLineSegment - not implemented!");
}

void CUIThread::GetDataLineSegmentPlots(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    std::vector<double> values;
    ReadValues(record, *vector, values);
    const std::size_t points = values.size() / 2;
    zav::protobuf::LineSegments* plot = data.add_linesegmentplots();
    for (std::size_t k = 0; k + 1 < points; k += 2) {
        const double x1 = values[k];
        const double y1 = values[points + k];
        const double x2 = values[k + 1];
        const double y2 = values[points + k + 1];
        if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
            break;
        zav::protobuf::LineSegment* segment = plot->add_linesegments();
        segment->set_x1(x1);
        segment->set_y1(y1);
        segment->set_x2(x2);
        segment->set_y2(y2);
    }
}

double CUIThread::Aggregate(const double* values, int count, int kind)
{
    if (count <= 0)
        return 0.0;
    switch (kind) {
    case kAggregateMinimum:
        return *std::min_element(values, values + count);
    case kAggregateMaximum:
        return *std::max_element(values, values + count);
    case kAggregateMean: {
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += values[i];
        return sum / count;
    }
    default:
        return values[0];
    }
}

void CUIThread::AppendYValues(zav::protobuf::SignalData& data, int targetCount, const double* values, int valueCount,
                              int kind)
{
    // A target of none would divide by zero: all values then form one group.
    const int groupSize = targetCount > 0 ? std::max(1, valueCount / targetCount) : std::max(1, valueCount);
    zav::protobuf::YValues* plot = data.add_yplots();
    for (int start = 0; start < valueCount; start += groupSize)
        plot->add_yvalues(Aggregate(values + start, std::min(groupSize, valueCount - start), kind));
}

void CUIThread::AppendXYValues(zav::protobuf::SignalData& data, int targetCount, const double* values, int valueCount,
                               int divisor, int offset, int kind)
{
    const int points = divisor > 0 ? valueCount / divisor : 0;
    int groupSize = targetCount > 0 ? points / targetCount + 1 : points;
    if (groupSize < 1)
        groupSize = 1;
    zav::protobuf::XYValues* plot = data.add_xyplots();
    for (int start = 0; start < points; start += groupSize) {
        // The y values of a group must lie inside the array; a group reaching past it is cut there.
        int count = std::min(groupSize, points - start);
        count = std::max(0, std::min(count, valueCount - (offset + start)));
        zav::protobuf::XYPair* pair = plot->add_xyvalues();
        pair->set_x(values[start]);
        pair->set_y(offset + start >= 0 && count > 0 ? Aggregate(values + offset + start, count, kind) : 0.0);
    }
}
