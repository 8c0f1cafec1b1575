/*
 * Tests how typed values are read from, written to and converted within a record of raw bytes. A
 * handler supplies the offsets and type codes, the record supplies the memory, and the conversion
 * functions combine the two. The raw value and the calculated value lie in separate areas, so one
 * record can serve as source and target of a conversion. Expected bit patterns assume
 * little-endian storage. Refused conversions are recognised by their exact message, so rewording a
 * message breaks these tests.
 */
#include "core/DataHandler.h"
#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A handler whose types the test sets: raw value at offset 0, calculated value at offset 16.
class TestHandler : public CDataHandler {
public:
    TestHandler(int32_t rawType, int32_t valueType) : m_rawType(rawType), m_valueType(valueType)
    {
        // Offset and size of the raw area, then of the value area: bytes 0..7 and 16..23. The gap
        // between them keeps a write to one from touching the other.
        Init(0, 8, 16, 8);
    }
    int32_t GetRawType() const override { return m_rawType; }
    int32_t GetValueType() const override { return m_valueType; }
    std::string GetSymbol() const override { return "S"; }
    std::string GetChannelName() const override { return "C"; }
    std::string GetThirdName() const override { return "T"; }

private:
    int32_t m_rawType;
    int32_t m_valueType;
};

struct Record : CDataVector {
    // The base is built before the array member, so it receives just its address and size. The
    // zeroing follows in the body, and tests rely on it for the bytes they do not set.
    Record() : CDataVector(bytes, sizeof bytes) { std::memset(bytes, 0, sizeof bytes); }
    // Copies bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
    // Only sizeof(T) bytes change, so a shorter value leaves the rest of an earlier one behind it.
    template <typename T>
    void PutRaw(T value) { std::memcpy(bytes, &value, sizeof value); }
    template <typename T>
    T Value(int sample = 0) const
    {
        T value;
        // Samples are packed by their own size: sample 1 of an int16_t is at byte 16 + 2 = 18. The
        // 48-byte array has room for four 8-byte samples.
        std::memcpy(&value, bytes + 16 + sample * sizeof(T), sizeof value);
        return value;
    }
    uint8_t bytes[48];
};

// Returns the message of the conversion exception, or an empty text if none was thrown, so a
// missing refusal fails the comparison. Exceptions of other types pass through and fail the test.
std::string Refusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZavConvertException& e) {
        EXPECT_EQ(0, e.code());
        return e.message();
    }
    return "";
}

}  // namespace

TEST(DataTypeInfo, TextsAndSizes)
{
    // Names are case-sensitive, and an unknown one gives RAW_NONE instead of an exception.
    EXPECT_EQ(RAW_NONE, DataTypeInfo::RawTypeFromText("uint8"));
    EXPECT_EQ(RAW_INT8, DataTypeInfo::RawTypeFromText("INT8"));
    EXPECT_EQ(VALUE_INT8, DataTypeInfo::ValueTypeFromText("INT8"));
    // Code 9 exists for raw types only, which is why the two round trips below end at 9 and 8.
    EXPECT_EQ("", DataTypeInfo::ValueTypeToText(9));
    EXPECT_EQ("BLOCK", DataTypeInfo::RawTypeToText(9));
    EXPECT_EQ("", DataTypeInfo::RawTypeToText(-1));
    for (int32_t code = 0; code <= 9; ++code)
        EXPECT_EQ(code, DataTypeInfo::RawTypeFromText(DataTypeInfo::RawTypeToText(code)));
    for (int32_t code = 0; code <= 8; ++code)
        EXPECT_EQ(code, DataTypeInfo::ValueTypeFromText(DataTypeInfo::ValueTypeToText(code)));

    TestHandler uint16(RAW_UINT16, VALUE_XML);
    uint16.Init(0, 6, 0, 5);
    // Counts are area size divided by element size: 6 bytes hold three 2-byte values, while XML
    // counts single bytes.
    EXPECT_EQ(3u, uint16.GetRawCount());
    EXPECT_EQ(5u, uint16.GetValueCount());
    TestHandler none(RAW_NONE, VALUE_NONE);
    // The raw area is 8 bytes long, yet a type without elements counts as 0.
    EXPECT_EQ(0u, none.GetRawCount());
}

TEST(DataTypeInfo, ChannelReadersExtendByTheRawType)
{
    struct Row {
        const char* legend;
        int32_t rawType;
        // The pattern is stored as 8 bytes and the reader takes the low ones its raw type needs.
        uint64_t bytes;
        int64_t asInt64;
        // UINT32 0xFFFFFFFF becomes -1 here, because the 32 bits are kept and only their meaning
        // changes. UINT64 is refused outright, even for values that would fit.
        int32_t asInt32;  // checked where the type is accepted
        bool int32Accepted;
    };
    const std::vector<Row> rows = {
        {"UINT8 0xFF zero-extends", RAW_UINT8, 0xFF, 255, 255, true},
        {"INT8 0xFF sign-extends", RAW_INT8, 0xFF, -1, -1, true},
        {"UINT16 0xFFFF zero-extends", RAW_UINT16, 0xFFFF, 65535, 65535, true},
        {"INT16 0x8000 sign-extends", RAW_INT16, 0x8000, -32768, -32768, true},
        {"UINT32 0xFFFFFFFF zero-extends to 64", RAW_UINT32, 0xFFFFFFFF, 4294967295LL, -1, true},
        {"INT32 0xFFFFFFFF", RAW_INT32, 0xFFFFFFFF, -1, -1, true},
        {"UINT64 top bit", RAW_UINT64, 0x8000000000000000ULL, std::numeric_limits<int64_t>::min(), 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        TestHandler handler(row.rawType, VALUE_INT64);
        Record record;
        record.PutRaw(row.bytes);
        EXPECT_EQ(row.asInt64, DataTypeInfo::ToInt64(handler, record));
        if (row.int32Accepted)
            EXPECT_EQ(row.asInt32, DataTypeInfo::ToInt32(handler, record));
        else
            EXPECT_EQ("DataTypeInfo::ToInt32 - incorrect conversion",
                      Refusal([&] { DataTypeInfo::ToInt32(handler, record); }));
    }
    TestHandler int8(RAW_INT8, VALUE_INT8);
    Record record;
    record.PutRaw<uint8_t>(0xFF);
    EXPECT_EQ(-1, DataTypeInfo::ToInt16(int8, record));                  // channel reader sign-extends
    // The same byte 0xFF gives -1 through the handler and 255 through the pointer, so the two
    // readers cannot be swapped for signed data.
    EXPECT_EQ(255, DataTypeInfo::ToInt16(record.bytes, VALUE_INT8));     // pointer reader does not
    EXPECT_EQ("DataTypeInfo::ToInt8 - incorrect conversion",
              Refusal([&] { DataTypeInfo::ToInt8(record.bytes, RAW_UINT16); }));
}

TEST(DataTypeInfo, PointerFloatReaderReadsIntegersUnsigned)
{
    const uint64_t ones = 0xFFFFFFFFFFFFFFFFULL;
    // All bits set would be -1 as a signed number. The pointer reader gives 65535 and 4294967295,
    // although the types are named INT16 and INT32.
    EXPECT_EQ(65535.0, DataTypeInfo::ToFloat64(VALUE_INT16, &ones));
    EXPECT_EQ(4294967295.0, DataTypeInfo::ToFloat64(VALUE_INT32, &ones));
    const uint64_t top = 0x8000000000000000ULL;
    // Read as signed, the top bit alone would be -2^63, so reaching +2^63 proves the unsigned
    // reading.
    EXPECT_GE(DataTypeInfo::ToFloat64(VALUE_INT64, &top), 9223372036854775808.0);
    const float f = 1.5f;
    EXPECT_EQ(1.5, DataTypeInfo::ToFloat64(VALUE_FLOAT32, &f));
    EXPECT_EQ("DataTypeInfo::ToFloat64 - incorrect conversion",
              Refusal([&] { DataTypeInfo::ToFloat64(VALUE_XML, &f); }));
}

// Fractions are cut towards zero. Narrow types take the low bits of a wider integer: 70000 - 65536
// = 4464. NaN and out-of-range input become the smallest integer of the intermediate width, whose
// low bits are 0, hence the zeros for INT8, INT16 and INT32. INT32 goes through 64 bits, so 1e10
// keeps its low half, 1410065408.
TEST(DataTypeInfo, WriteSignalValueFromDoubleTruncatesLikeTheHardware)
{
    const double nan = std::nan("");
    struct Row {
        const char* legend;
        int32_t valueType;
        double value;
        int64_t stored;
    };
    const std::vector<Row> rows = {
        {"2.9 into INT16", VALUE_INT16, 2.9, 2},
        {"-2.9 into INT16", VALUE_INT16, -2.9, -2},
        {"70000 into INT16 keeps the low bits", VALUE_INT16, 70000.0, 4464},
        {"NaN into INT64", VALUE_INT64, nan, std::numeric_limits<int64_t>::min()},
        {"NaN into INT8", VALUE_INT8, nan, 0},
        {"NaN into INT32", VALUE_INT32, nan, 0},
        {"1e10 into INT16 is out of the 32-bit range", VALUE_INT16, 1e10, 0},
        {"1e10 into INT32 goes through 64 bits", VALUE_INT32, 1e10, static_cast<int32_t>(static_cast<uint32_t>(10000000000ULL))},
        {"1e19 into INT64 is out of range", VALUE_INT64, 1e19, std::numeric_limits<int64_t>::min()},
        {"-2^63 into INT64 is exact", VALUE_INT64, -9223372036854775808.0, std::numeric_limits<int64_t>::min()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        TestHandler handler(RAW_NONE, row.valueType);
        Record record;
        DataTypeInfo::WriteSignalValue(handler, record, row.value, 0);
        int64_t stored = 0;
        // Reads back with the stored width, so the sign is extended and neighbouring bytes stay
        // out of the comparison.
        switch (row.valueType) {
        case VALUE_INT8: stored = record.Value<int8_t>(); break;
        case VALUE_INT16: stored = record.Value<int16_t>(); break;
        case VALUE_INT32: stored = record.Value<int32_t>(); break;
        default: stored = record.Value<int64_t>(); break;
        }
        EXPECT_EQ(row.stored, stored);
    }
}

TEST(DataTypeInfo, WritersOfOtherFormsAndSamples)
{
    TestHandler int64(RAW_INT64, VALUE_INT64);
    Record record;
    DataTypeInfo::WriteChannelValue(int64, record, 0x80000000u, 0);
    EXPECT_EQ(0x80000000LL, DataTypeInfo::ToInt64(int64, record));  // unsigned form: upper half 0
    DataTypeInfo::WriteChannelValue(int64, record, int32_t{-2}, 0);
    EXPECT_EQ(-2, DataTypeInfo::ToInt64(int64, record));            // signed form sign-extends
    // The two-word form takes the low half first: 2 * 2^32 + 1 = 0x200000001.
    DataTypeInfo::WriteChannelValue(int64, record, 1u, 2u, 0);
    EXPECT_EQ(0x200000001LL, DataTypeInfo::ToInt64(int64, record));

    TestHandler int16(RAW_INT16, VALUE_INT16);
    DataTypeInfo::WriteSignalValue(int16, record, int32_t{-1}, 1);
    EXPECT_EQ(-1, record.Value<int16_t>(1));
    TestHandler float32(RAW_NONE, VALUE_FLOAT32);
    // 16777217 is 2^24 + 1, one more than a float can hold exactly, so it is rounded to 16777216.
    DataTypeInfo::WriteSignalValue(float32, record, int64_t{16777217}, 0);
    EXPECT_EQ(16777216.0f, record.Value<float>());
    TestHandler xml(RAW_BLOCK, VALUE_XML);
    Record untouched;
    // Writing to XML or BLOCK does nothing and throws nothing, unlike reading or converting such
    // types. The loop checks the whole record, not just the value area.
    DataTypeInfo::WriteSignalValue(xml, untouched, 5.0, 0);
    DataTypeInfo::WriteChannelValue(xml, untouched, 5u, 0);
    for (uint8_t b : untouched.bytes)
        EXPECT_EQ(0, b);
}

TEST(DataTypeInfo, ConvertAndMask)
{
    Record record;
    record.PutRaw<uint64_t>(0x8000000000000000ULL);
    TestHandler source(RAW_UINT64, VALUE_NONE);
    TestHandler toDouble(RAW_NONE, VALUE_FLOAT64);
    // Source and target are the same record, which works because the raw and value areas do not
    // overlap.
    DataTypeInfo::Convert(source, record, toDouble, record);
    EXPECT_EQ(-9223372036854775808.0, record.Value<double>());  // read signed before converting

    TestHandler uint16(RAW_UINT16, VALUE_NONE);
    TestHandler toInt8(RAW_NONE, VALUE_INT8);
    // A UINT16 source is refused for an INT8 target by its type, whatever number it holds.
    EXPECT_EQ("DataTypeInfo::ToInt8 - incorrect conversion",
              Refusal([&] { DataTypeInfo::Convert(uint16, record, toInt8, record); }));
    TestHandler toXml(RAW_NONE, VALUE_XML);
    EXPECT_EQ("DataTypeInfo::Convert - incorrect conversion",
              Refusal([&] { DataTypeInfo::Convert(uint16, record, toXml, record); }));

    record.PutRaw<uint16_t>(0x1234);
    TestHandler toInt32(RAW_NONE, VALUE_INT32);
    DataTypeInfo::Convert(uint16, record, toInt32, record);
    // The mask works in place on the calculated value: 0x1234 & 0x0F = 0x4. Floating-point values
    // are refused, as the last check shows.
    DataTypeInfo::MaskBits(record, 0x0F, toInt32);
    EXPECT_EQ(0x4, record.Value<int32_t>());
    EXPECT_EQ("DataTypeInfo::MaskBits - incorrect conversion",
              Refusal([&] { DataTypeInfo::MaskBits(record, 0x0F, toDouble); }));
}
