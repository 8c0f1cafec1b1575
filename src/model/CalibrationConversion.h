// Helpers shared by the calibration types: values in a record may sit at any byte offset, so they are read
// and written by copying bytes; and the one refusal text that both integer calibrations raise.
#pragma once

#include <cstdint>
#include <cstring>

namespace CalibrationConversion {

template <typename T>
T Load(const void* address)
{
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

inline void StoreDouble(void* address, double value)
{
    std::memcpy(address, &value, sizeof value);
}

// Raises ZavConvertException "CCalibrationTypeKQ::ToReal - unsupported conversion %s -> %s"; the MinMax
// calibration reports with the same text.
[[noreturn]] void RefuseConversion(int32_t rawType, int32_t valueType);

}  // namespace CalibrationConversion
