/*
 * Converts raw integers by a slope taken from two points, then adds an offset. Init has to come
 * before the first conversion, because Reset leaves MaxI equal to MinI and Slope divides by their
 * difference. The slope is worked out anew for each value, so new constants need no further
 * update.
 */
#include "CalibrationTypeMinMax.h"

#include "CalibrationConversion.h"

#include "core/DataTypeInfo.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

namespace conversion = CalibrationConversion;

namespace {

// The integer differences wrap as 32-bit (64-bit for INT64 raw values) machine integers do; computing them
// through the unsigned types keeps that without undefined overflow.
int32_t Difference32(int32_t a, int32_t b)
{
    // For example, 2147483647 - (-1) gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int64_t Difference64(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

void CCalibrationTypeMinMax::Reset()
{
    m_maxF = 1.0;
    m_minF = 0.0;
    m_ofsF = 0.0;
    m_maxI = 1;
    m_minI = 1;
    m_ofsI = 0;
}

void CCalibrationTypeMinMax::Init(double maxF, double minF, double ofsF, int32_t maxI, int32_t minI, int32_t ofsI)
{
    m_maxF = maxF;
    m_minF = minF;
    m_ofsF = ofsF;
    m_maxI = maxI;
    m_minI = minI;
    m_ofsI = ofsI;
    if (m_maxI == m_minI)
        throw ZavCfgException(Poco::format("CalibrationTypeMinMax::Init - incorrect constant (MaxI, MinI) - (%ld, %ld)",
                                           static_cast<long>(m_maxI), static_cast<long>(m_minI)));
}

double CCalibrationTypeMinMax::Slope() const
{
    // Unequal limits never wrap to a zero difference, so Init's check is enough to protect this
    // division.
    return (m_maxF - m_minF) / static_cast<double>(Difference32(m_maxI, m_minI));
}

void CCalibrationTypeMinMax::ToReal(void* value, uint32_t, int32_t valueType, const void* raw, uint32_t,
                                    int32_t rawType)
{
    if (valueType == VALUE_FLOAT64) {
        switch (rawType) {
        case RAW_UINT16: conversion::StoreDouble(value, ToReal(conversion::Load<uint16_t>(raw))); return;
        case RAW_INT64: conversion::StoreDouble(value, ToReal(conversion::Load<int64_t>(raw))); return;
        default: break;
        }
    }
    conversion::RefuseConversion(rawType, valueType);
}

double CCalibrationTypeMinMax::ToReal(double raw)
{
    // Subtracts in floating point, so unlike the integer overloads it does not wrap.
    return Slope() * (raw - static_cast<double>(m_ofsI)) + m_ofsF;
}

double CCalibrationTypeMinMax::ToReal(int64_t raw)
{
    // With MaxF 10, MinF 0, MaxI 1000, MinI 0, OfsI 100 and OfsF 2, a raw 600 gives 0.01 x 500 + 2
    // = 7.
    return Slope() * static_cast<double>(Difference64(raw, m_ofsI)) + m_ofsF;
}

double CCalibrationTypeMinMax::ToReal(uint16_t raw)
{
    return Slope() * static_cast<double>(Difference32(raw, m_ofsI)) + m_ofsF;
}
