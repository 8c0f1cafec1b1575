// Linear calibration value = (raw - q) x k. The channel calibration reads and changes k and q.
#pragma once

#include "CalibrationType.h"

class CCalibrationTypeKQ : public CCalibrationType {
public:
    CCalibrationTypeKQ() { Reset(); }

    void Reset() override;
    // Accepts only FLOAT64 values from UINT16, UINT32, INT32 and INT64 raw values.
    void ToReal(void* value, uint32_t valueSize, int32_t valueType, const void* raw, uint32_t rawSize,
                int32_t rawType) override;
    double ToReal(double raw) override;
    double ToReal(int64_t raw) override;
    double ToReal(uint16_t raw) override;
    virtual void Init(double k, double q);
    virtual double ToReal(uint32_t raw);
    virtual double ToReal(int32_t raw);

    double GetK() const { return m_k; }
    double GetQ() const { return m_q; }

private:
    double Apply(double raw) const { return (raw - m_q) * m_k; }

    double m_k = 1.0;
    double m_q = 0.0;
};
