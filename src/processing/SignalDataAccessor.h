// A typed view of one signal in the records of a data-vector buffer. Each instantiation belongs to one
// value-type code, and binding refuses a signal whose data handler reports another, so a module never
// reads a FLOAT64 as an integer. Values are copied in and out with memcpy: records pack their values
// without regard to alignment.
#pragma once

#include "SignalDataAccessorBase.h"

#include "core/DataTypeInfo.h"
#include "core/ZavException.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>

#include <cstdint>
#include <cstring>

// The value-type code each accessor type stands for. There is no FLOAT32 accessor, and the unsigned
// 16-bit accessor serves the value type INT16.
template <typename T>
struct SignalAccessorTypeCode;
template <>
struct SignalAccessorTypeCode<double> {
    static constexpr int32_t value = VALUE_FLOAT64;
};
template <>
struct SignalAccessorTypeCode<signed char> {
    static constexpr int32_t value = VALUE_INT8;
};
template <>
struct SignalAccessorTypeCode<unsigned short> {
    static constexpr int32_t value = VALUE_INT16;
};
template <>
struct SignalAccessorTypeCode<int> {
    static constexpr int32_t value = VALUE_INT32;
};
template <>
struct SignalAccessorTypeCode<int64_t> {
    static constexpr int32_t value = VALUE_INT64;
};

template <typename T>
class CSignalDataAccessor : public CSignalDataAccessorBase {
public:
    // Binds the accessor; the signal's handler must report this accessor's value type.
    void Init(CDataVectorBuffer* buffer, CSignal* signal)
    {
        CSignalDataHandler* handler = signal != nullptr ? signal->GetDataHandler() : nullptr;
        if (buffer == nullptr || signal == nullptr || handler == nullptr)
            throw ZavLogicException(Poco::format("SignalDataAccessor::Init - invalid signal '%s' handler!",
                                                 signal != nullptr ? signal->GetSymbol() : std::string("unknown")),
                                    0);
        if (handler->GetValueType() != SignalAccessorTypeCode<T>::value)
            throw ZavLogicException(
                Poco::format("SignalDataAccessor::Init - invalid signal '%s' data type!", signal->GetSymbol()), 1);
        CSignalDataAccessorBase::Init(buffer, signal);
    }

    // Element k of the signal's value in the record of that absolute index; false (value untouched) when
    // the record is not held or the element lies outside the value.
    bool Read(int recordIndex, T& value, int element = 0) const
    {
        const uint8_t* address = ElementAddress(recordIndex, element);
        if (address == nullptr)
            return false;
        std::memcpy(&value, address, sizeof(T));
        return true;
    }

    // The same, with a fallback for a record or element that is not there.
    T Get(int recordIndex, T fallback, int element = 0) const
    {
        T value = fallback;
        Read(recordIndex, value, element);
        return value;
    }

    // False (nothing written) when the record is not held or the element lies outside the value.
    bool Write(int recordIndex, T value, int element = 0)
    {
        uint8_t* address = ElementAddress(recordIndex, element);
        if (address == nullptr)
            return false;
        std::memcpy(address, &value, sizeof(T));
        return true;
    }

private:
    // Elements beyond the first need the value count that the binding module recorded.
    uint8_t* ElementAddress(int recordIndex, int element) const
    {
        if (element < 0 || (element > 0 && element >= GetValueCount()))
            return nullptr;
        uint8_t* value = GetValueAddress(recordIndex, (element + 1) * static_cast<int>(sizeof(T)));
        return value != nullptr ? value + element * sizeof(T) : nullptr;
    }
};
