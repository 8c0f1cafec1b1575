// Two-point calibration: the integer range [MinI, MaxI] maps linearly onto [MinF, MaxF], shifted by the
// offsets: value = (MaxF - MinF) / (MaxI - MinI) x (raw - OfsI) + OfsF.
#pragma once

#include "CalibrationType.h"

class CCalibrationTypeMinMax : public CCalibrationType {
public:
    CCalibrationTypeMinMax() { Reset(); }

    void Reset() override;
    // Accepts only FLOAT64 values from UINT16 and INT64 raw values.
    void ToReal(void* value, uint32_t valueSize, int32_t valueType, const void* raw, uint32_t rawSize,
                int32_t rawType) override;
    double ToReal(double raw) override;
    double ToReal(int64_t raw) override;
    double ToReal(uint16_t raw) override;
    // Refuses equal MaxI and MinI (the range would be empty) after storing the six constants.
    virtual void Init(double maxF, double minF, double ofsF, int32_t maxI, int32_t minI, int32_t ofsI);

    double GetMaxF() const { return m_maxF; }
    double GetMinF() const { return m_minF; }
    double GetOfsF() const { return m_ofsF; }
    int32_t GetMaxI() const { return m_maxI; }
    int32_t GetMinI() const { return m_minI; }
    int32_t GetOfsI() const { return m_ofsI; }

private:
    double Slope() const;

    double m_maxF = 1.0;
    double m_minF = 0.0;
    double m_ofsF = 0.0;
    int32_t m_maxI = 1;
    int32_t m_minI = 1;
    int32_t m_ofsI = 0;
};
