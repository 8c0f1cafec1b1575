// Turns a channel's raw value (an integer as the device delivers it) into a physical value. A channel owns
// at most one calibration object, made from its calibration mode; the signal data handler converts every
// new value of a calibrated signal through it. The typed conversions of the base refuse: each kind
// supports only the conversions it overrides.
#pragma once

#include <cstdint>

class CCalibrationType {
public:
    virtual ~CCalibrationType() = default;

    virtual void Reset() {}
    // An unused hook kept by every calibration type.
    virtual void Reserved() {}
    // Converts the raw value at raw (of the raw data type) into the value at value (of the value type).
    // The sizes are passed along for the kinds that need them; none does so far.
    virtual void ToReal(void* value, uint32_t valueSize, int32_t valueType, const void* raw, uint32_t rawSize,
                        int32_t rawType);
    virtual double ToReal(double raw);
    virtual double ToReal(int64_t raw);
    virtual double ToReal(uint16_t raw);
};
