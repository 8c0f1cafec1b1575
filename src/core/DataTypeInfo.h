// The two type-code sets of the core — the raw data type of a channel (what a device delivers) and the value
// type of a signal (what the core computes and stores) — with their texts, and the reading, writing,
// converting and masking of single values in a record. Values are little-endian in the payload.
#pragma once

#include <cstdint>
#include <string>

class CDataHandler;
class CDataVector;

enum RawDataType : int32_t {
    RAW_NONE = 0,
    RAW_UINT8 = 1,
    RAW_UINT16 = 2,
    RAW_UINT32 = 3,
    RAW_UINT64 = 4,
    RAW_INT8 = 5,
    RAW_INT16 = 6,
    RAW_INT32 = 7,
    RAW_INT64 = 8,
    RAW_BLOCK = 9,
};

enum ValueDataType : int32_t {
    VALUE_NONE = 0,
    VALUE_FLOAT32 = 1,
    VALUE_FLOAT64 = 2,
    VALUE_INT8 = 3,
    VALUE_INT16 = 4,
    VALUE_INT32 = 5,
    VALUE_INT64 = 6,
    VALUE_BLOCK = 7,
    VALUE_XML = 8,
};

class DataTypeInfo {
public:
    // Texts; unknown codes give the empty text, unknown texts give NONE.
    static std::string RawTypeToText(int32_t code);
    static std::string ValueTypeToText(int32_t code);
    static int32_t RawTypeFromText(const std::string& text);
    static int32_t ValueTypeFromText(const std::string& text);

    // Bytes of one element; 0 for NONE and unknown codes.
    static int32_t RawElementSize(int32_t rawType);
    static int32_t ValueElementSize(int32_t valueType);

    // Reading from a pointer to the value.
    static int8_t ToInt8(const void* value, int32_t rawType);
    static int16_t ToInt16(const void* value, int32_t valueType);  // INT8 is zero-extended here
    static double ToFloat64(int32_t valueType, const void* value);   // integers read as unsigned

    // Reading a channel's raw value (sample 0) from a record.
    static int8_t ToInt8(const CDataHandler& channel, const CDataVector& record);
    static int16_t ToInt16(const CDataHandler& channel, const CDataVector& record);
    static int32_t ToInt32(const CDataHandler& channel, const CDataVector& record);
    static int64_t ToInt64(const CDataHandler& channel, const CDataVector& record);

    // Reading a signal's calculated value (sample 0) from a record.
    static int8_t SignalToInt8(const CDataHandler& signal, const CDataVector& record);
    static int16_t SignalToInt16(const CDataHandler& signal, const CDataVector& record);
    static double SignalToFloat64(const CDataHandler& signal, const CDataVector& record);

    // Writing a channel's raw value; the three forms differ only for the 64-bit types.
    static void WriteChannelValue(const CDataHandler& channel, CDataVector& record, uint32_t value, int sample);
    static void WriteChannelValue(const CDataHandler& channel, CDataVector& record, int32_t value, int sample);
    static void WriteChannelValue(const CDataHandler& channel, CDataVector& record, uint32_t low, uint32_t high,
                                  int sample);

    // Writing a signal's calculated value.
    static void WriteSignalValue(const CDataHandler& signal, CDataVector& record, int32_t value, int sample);
    static void WriteSignalValue(const CDataHandler& signal, CDataVector& record, int64_t value, int sample);
    static void WriteSignalValue(const CDataHandler& signal, CDataVector& record, float value, int sample);
    static void WriteSignalValue(const CDataHandler& signal, CDataVector& record, double value, int sample);

    // Copies a channel's raw value into a signal's value without calibration.
    static void Convert(const CDataHandler& source, const CDataVector& sourceRecord, const CDataHandler& target,
                        CDataVector& targetRecord);

    // ANDs a signal's integer value (sample 0) with the mask.
    static void MaskBits(CDataVector& record, int64_t mask, const CDataHandler& signal);

    // Float to integer as the x86 conversion does it: NaN and values out of range give the lowest value.
    static int32_t TruncateToInt32(double value);
    static int64_t TruncateToInt64(double value);
};
