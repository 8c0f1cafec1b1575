/*
 * Moves single values between a record's payload and C++ numbers, with the type code and the byte
 * offset taken from a data handler. RawAddress and ValueAddress find the bytes, and Load and Store
 * copy them. Reading, converting or masking a type that has no rule throws through Refuse, whereas
 * writing to such a type leaves the record as it was. Convert joins both halves: it reads the raw
 * value at the width of the target and passes it to WriteSignalValue. The handler's offsets must
 * fit the payload of the record passed with it.
 */
#include "DataTypeInfo.h"

#include "DataHandler.h"
#include "DataVector.h"
#include "ZavException.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Indexed by the raw type code, so the order must follow RawDataType: entry 5 is INT8 because
// RAW_INT8 is 5.
const char* const kRawTypeTexts[] = {"NONE", "UINT8", "UINT16", "UINT32", "UINT64",
                                     "INT8", "INT16", "INT32", "INT64", "BLOCK"};
const char* const kValueTypeTexts[] = {"NONE", "FLOAT32", "FLOAT64", "INT8", "INT16",
                                       "INT32", "INT64", "BLOCK", "XML"};
// Both counts bound the lookups into the tables above, so a new type code needs its text and a
// higher count together.
const int32_t kRawTypeCount = 10;
const int32_t kValueTypeCount = 9;

// Unaligned little-endian access; the payload offsets follow the device records, not the alignment.
template <typename T>
T Load(const void* address)
{
    // A dereferenced cast pointer would be undefined at an unaligned offset; memcpy is not. The
    // bytes are taken in the host's own order.
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

template <typename T>
void Store(void* address, T value)
{
    std::memcpy(address, &value, sizeof value);
}

// Being noreturn lets the switches of the readers end in a refusal without a return value after
// it.
[[noreturn]] void Refuse(const char* operation)
{
    throw ZavConvertException(std::string("DataTypeInfo::") + operation + " - incorrect conversion");
}

const uint8_t* RawAddress(const CDataHandler& handler, const CDataVector& record)
{
    return record.GetDataAt(handler.GetRawOffset());
}

// With a value offset of 16 and elements of 4 bytes, sample 3 lies at byte 28.
uint8_t* ValueAddress(const CDataHandler& handler, const CDataVector& record, int sample)
{
    return record.GetDataAt(handler.GetValueOffset() + sample * handler.GetValueElementSize());
}

// Writes the low bits of a 64-bit integer in the width of an integer value type; false for other types.
bool StoreIntegerValue(int32_t valueType, uint8_t* address, int64_t value)
{
    // The casts keep the value modulo the width and never saturate: 300 written as INT8 leaves 44,
    // and -1 leaves 0xFF.
    switch (valueType) {
    case VALUE_INT8: Store<uint8_t>(address, static_cast<uint8_t>(value)); return true;
    case VALUE_INT16: Store<uint16_t>(address, static_cast<uint16_t>(value)); return true;
    case VALUE_INT32: Store<uint32_t>(address, static_cast<uint32_t>(value)); return true;
    case VALUE_INT64: Store<int64_t>(address, value); return true;
    default: return false;
    }
}

}  // namespace

std::string DataTypeInfo::RawTypeToText(int32_t code)
{
    return (code >= 0 && code < kRawTypeCount) ? kRawTypeTexts[code] : "";
}

std::string DataTypeInfo::ValueTypeToText(int32_t code)
{
    return (code >= 0 && code < kValueTypeCount) ? kValueTypeTexts[code] : "";
}

int32_t DataTypeInfo::RawTypeFromText(const std::string& text)
{
    // The match is exact, including case. An unknown text and "NONE" give the same result, so a
    // caller cannot tell them apart here.
    for (int32_t code = 0; code < kRawTypeCount; ++code)
        if (text == kRawTypeTexts[code])
            return code;
    return RAW_NONE;
}

int32_t DataTypeInfo::ValueTypeFromText(const std::string& text)
{
    // The value types have no unsigned names, so "UINT8", a valid raw text, gives VALUE_NONE.
    for (int32_t code = 0; code < kValueTypeCount; ++code)
        if (text == kValueTypeTexts[code])
            return code;
    return VALUE_NONE;
}

int32_t DataTypeInfo::RawElementSize(int32_t rawType)
{
    // A block is counted in bytes, hence an element size of 1.
    switch (rawType) {
    case RAW_UINT8: case RAW_INT8: case RAW_BLOCK: return 1;
    case RAW_UINT16: case RAW_INT16: return 2;
    case RAW_UINT32: case RAW_INT32: return 4;
    case RAW_UINT64: case RAW_INT64: return 8;
    default: return 0;
    }
}

int32_t DataTypeInfo::ValueElementSize(int32_t valueType)
{
    switch (valueType) {
    case VALUE_INT8: case VALUE_BLOCK: case VALUE_XML: return 1;
    case VALUE_INT16: return 2;
    case VALUE_FLOAT32: case VALUE_INT32: return 4;
    case VALUE_FLOAT64: case VALUE_INT64: return 8;
    default: return 0;
    }
}

int8_t DataTypeInfo::ToInt8(const void* value, int32_t rawType)
{
    // A UINT8 value above 127 keeps its bits and comes back negative: 200 reads as -56.
    if (rawType != RAW_UINT8 && rawType != RAW_INT8)
        Refuse("ToInt8");
    return Load<int8_t>(value);
}

int16_t DataTypeInfo::ToInt16(const void* value, int32_t valueType)
{
    // A byte of 0xFF gives 255 here, while the channel form of ToInt16 gives -1 for it when the
    // raw type is INT8.
    switch (valueType) {
    case VALUE_INT8: return static_cast<int16_t>(Load<uint8_t>(value));
    case VALUE_INT16: return Load<int16_t>(value);
    default: Refuse("ToInt16");
    }
}

double DataTypeInfo::ToFloat64(int32_t valueType, const void* value)
{
    // An INT16 holding the bits of -1 therefore reads as 65535.0. INT64 values above 2^53 may be
    // rounded, as a double has no more exact integer digits.
    switch (valueType) {
    case VALUE_FLOAT32: return static_cast<double>(Load<float>(value));
    case VALUE_FLOAT64: return Load<double>(value);
    case VALUE_INT8: return static_cast<double>(Load<uint8_t>(value));
    case VALUE_INT16: return static_cast<double>(Load<uint16_t>(value));
    case VALUE_INT32: return static_cast<double>(Load<uint32_t>(value));
    case VALUE_INT64: return static_cast<double>(Load<uint64_t>(value));
    default: Refuse("ToFloat64");
    }
}

int8_t DataTypeInfo::ToInt8(const CDataHandler& channel, const CDataVector& record)
{
    return ToInt8(RawAddress(channel, record), channel.GetRawType());
}

int16_t DataTypeInfo::ToInt16(const CDataHandler& channel, const CDataVector& record)
{
    const uint8_t* address = RawAddress(channel, record);
    // Types wider than 16 bits are refused rather than cut. UINT16 shares the signed load, so
    // 40000 reads as -25536.
    switch (channel.GetRawType()) {
    case RAW_UINT8: return static_cast<int16_t>(Load<uint8_t>(address));
    case RAW_INT8: return static_cast<int16_t>(Load<int8_t>(address));
    case RAW_UINT16: case RAW_INT16: return Load<int16_t>(address);
    default: Refuse("ToInt16");
    }
}

int32_t DataTypeInfo::ToInt32(const CDataHandler& channel, const CDataVector& record)
{
    const uint8_t* address = RawAddress(channel, record);
    // Narrow types are extended by their own sign, and 64-bit types are refused. A UINT32 from
    // 2^31 up comes back negative.
    switch (channel.GetRawType()) {
    case RAW_UINT8: return static_cast<int32_t>(Load<uint8_t>(address));
    case RAW_UINT16: return static_cast<int32_t>(Load<uint16_t>(address));
    case RAW_INT8: return static_cast<int32_t>(Load<int8_t>(address));
    case RAW_INT16: return static_cast<int32_t>(Load<int16_t>(address));
    case RAW_UINT32: case RAW_INT32: return Load<int32_t>(address);
    default: Refuse("ToInt32");
    }
}

int64_t DataTypeInfo::ToInt64(const CDataHandler& channel, const CDataVector& record)
{
    const uint8_t* address = RawAddress(channel, record);
    // UINT32 is zero-extended and keeps its full range; only a UINT64 from 2^63 up turns negative.
    switch (channel.GetRawType()) {
    case RAW_UINT8: return static_cast<int64_t>(Load<uint8_t>(address));
    case RAW_UINT16: return static_cast<int64_t>(Load<uint16_t>(address));
    case RAW_UINT32: return static_cast<int64_t>(Load<uint32_t>(address));
    case RAW_INT8: return static_cast<int64_t>(Load<int8_t>(address));
    case RAW_INT16: return static_cast<int64_t>(Load<int16_t>(address));
    case RAW_INT32: return static_cast<int64_t>(Load<int32_t>(address));
    case RAW_UINT64: case RAW_INT64: return Load<int64_t>(address);
    default: Refuse("ToInt64");
    }
}

int8_t DataTypeInfo::SignalToInt8(const CDataHandler& signal, const CDataVector& record)
{
    // The pointer form of ToInt8 cannot serve here, because it compares raw type codes: INT8 is 5
    // among those and 3 among the value types.
    if (signal.GetValueType() != VALUE_INT8)
        Refuse("ToInt8");
    return Load<int8_t>(ValueAddress(signal, record, 0));
}

int16_t DataTypeInfo::SignalToInt16(const CDataHandler& signal, const CDataVector& record)
{
    return ToInt16(ValueAddress(signal, record, 0), signal.GetValueType());
}

double DataTypeInfo::SignalToFloat64(const CDataHandler& signal, const CDataVector& record)
{
    return ToFloat64(signal.GetValueType(), ValueAddress(signal, record, 0));
}

void DataTypeInfo::WriteChannelValue(const CDataHandler& channel, CDataVector& record, uint32_t low, uint32_t high,
                                     int sample)
{
    // Samples of a channel lie one raw element apart, starting at the raw offset.
    uint8_t* address = record.GetDataAt(channel.GetRawOffset() + sample * channel.GetRawElementSize());
    switch (channel.GetRawType()) {
    case RAW_UINT8: case RAW_INT8: Store<uint8_t>(address, static_cast<uint8_t>(low)); break;
    case RAW_UINT16: case RAW_INT16: Store<uint16_t>(address, static_cast<uint16_t>(low)); break;
    case RAW_UINT32: case RAW_INT32: Store<uint32_t>(address, low); break;
    case RAW_UINT64: case RAW_INT64:
        // The high word is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 4294967298.
        Store<uint64_t>(address, (static_cast<uint64_t>(high) << 32) | low);
        break;
    default: break;
    }
}

void DataTypeInfo::WriteChannelValue(const CDataHandler& channel, CDataVector& record, uint32_t value, int sample)
{
    WriteChannelValue(channel, record, value, 0u, sample);
}

void DataTypeInfo::WriteChannelValue(const CDataHandler& channel, CDataVector& record, int32_t value, int sample)
{
    // The high word repeats the sign, so -2 stays -2 in a 64-bit channel. Narrower channels ignore
    // it.
    const uint32_t high = value < 0 ? 0xFFFFFFFFu : 0u;
    WriteChannelValue(channel, record, static_cast<uint32_t>(value), high, sample);
}

void DataTypeInfo::WriteSignalValue(const CDataHandler& signal, CDataVector& record, int64_t value, int sample)
{
    uint8_t* address = ValueAddress(signal, record, sample);
    // Floating targets receive the number itself, rounded where needed: 16777217 becomes 16777216
    // in FLOAT32. Integer targets receive its low bits.
    switch (signal.GetValueType()) {
    case VALUE_FLOAT32: Store<float>(address, static_cast<float>(value)); break;
    case VALUE_FLOAT64: Store<double>(address, static_cast<double>(value)); break;
    default: StoreIntegerValue(signal.GetValueType(), address, value); break;
    }
}

void DataTypeInfo::WriteSignalValue(const CDataHandler& signal, CDataVector& record, int32_t value, int sample)
{
    WriteSignalValue(signal, record, static_cast<int64_t>(value), sample);
}

void DataTypeInfo::WriteSignalValue(const CDataHandler& signal, CDataVector& record, double value, int sample)
{
    uint8_t* address = ValueAddress(signal, record, sample);
    // The fraction is dropped for integer targets. INT8 and INT16 pass through 32 bits: 70000.0
    // leaves 4464 in an INT16, and 3e9 leaves 0, the low bits of the lowest int32. INT32 passes
    // through 64 bits instead, so 3e9 keeps its bit pattern and ToFloat64 reads it back as 3e9.
    switch (signal.GetValueType()) {
    case VALUE_FLOAT32: Store<float>(address, static_cast<float>(value)); break;
    case VALUE_FLOAT64: Store<double>(address, value); break;
    case VALUE_INT8: case VALUE_INT16:
        StoreIntegerValue(signal.GetValueType(), address, TruncateToInt32(value));
        break;
    case VALUE_INT32: case VALUE_INT64:
        StoreIntegerValue(signal.GetValueType(), address, TruncateToInt64(value));
        break;
    default: break;
    }
}

void DataTypeInfo::WriteSignalValue(const CDataHandler& signal, CDataVector& record, float value, int sample)
{
    // The cast to double in the other branch selects the double overload; with a plain float the
    // method would call itself without end.
    uint8_t* address = ValueAddress(signal, record, sample);
    if (signal.GetValueType() == VALUE_FLOAT32)
        Store<float>(address, value);  // no round trip through double for the float's own type
    else
        WriteSignalValue(signal, record, static_cast<double>(value), sample);
}

void DataTypeInfo::Convert(const CDataHandler& source, const CDataVector& sourceRecord, const CDataHandler& target,
                           CDataVector& targetRecord)
{
    // The target type picks the reader, and with it which sources are accepted: a RAW_INT32
    // channel converts to FLOAT32 but is refused for an INT16 signal. The source is read before
    // anything is written, so a refusal leaves the target record unchanged.
    switch (target.GetValueType()) {
    case VALUE_FLOAT32:
    case VALUE_FLOAT64:
        WriteSignalValue(target, targetRecord, static_cast<double>(ToInt64(source, sourceRecord)), 0);
        return;
    case VALUE_INT8: WriteSignalValue(target, targetRecord, int32_t{ToInt8(source, sourceRecord)}, 0); return;
    case VALUE_INT16: WriteSignalValue(target, targetRecord, int32_t{ToInt16(source, sourceRecord)}, 0); return;
    case VALUE_INT32: WriteSignalValue(target, targetRecord, ToInt32(source, sourceRecord), 0); return;
    case VALUE_INT64: WriteSignalValue(target, targetRecord, ToInt64(source, sourceRecord), 0); return;
    default: Refuse("Convert");
    }
}

void DataTypeInfo::MaskBits(CDataVector& record, int64_t mask, const CDataHandler& signal)
{
    uint8_t* address = ValueAddress(signal, record, 0);
    // The mask is cut to the width of the value: 0x0F turns a byte of 0xA7 into 0x07, and a mask
    // of -1 changes nothing. Floating types are refused.
    const uint64_t bits = static_cast<uint64_t>(mask);
    switch (signal.GetValueType()) {
    case VALUE_INT8: Store<uint8_t>(address, Load<uint8_t>(address) & static_cast<uint8_t>(bits)); break;
    case VALUE_INT16: Store<uint16_t>(address, Load<uint16_t>(address) & static_cast<uint16_t>(bits)); break;
    case VALUE_INT32: Store<uint32_t>(address, Load<uint32_t>(address) & static_cast<uint32_t>(bits)); break;
    case VALUE_INT64: Store<uint64_t>(address, Load<uint64_t>(address) & bits); break;
    default: Refuse("MaskBits");
    }
}

int32_t DataTypeInfo::TruncateToInt32(double value)
{
    // The comparison bounds are exact doubles: [-2^31, 2^31).
    if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    // The range must be checked first, as an out-of-range cast is undefined. The cast rounds
    // towards zero, so -2.7 gives -2 and -2147483648.9 still fits.
    return static_cast<int32_t>(value);
}

int64_t DataTypeInfo::TruncateToInt64(double value)
{
    // [-2^63, 2^63): -2^63 itself is representable and converts exactly.
    if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    // No double lies between -2^63 - 1 and -2^63, so the lower bound needs no room for a fraction,
    // unlike the 32-bit one.
    return static_cast<int64_t>(value);
}
