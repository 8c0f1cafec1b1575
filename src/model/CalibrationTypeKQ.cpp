#include "CalibrationTypeKQ.h"

#include "CalibrationConversion.h"

#include "core/DataTypeInfo.h"

namespace conversion = CalibrationConversion;

void CCalibrationTypeKQ::Reset()
{
    m_k.store(1.0, std::memory_order_relaxed);
    m_q.store(0.0, std::memory_order_relaxed);
}

void CCalibrationTypeKQ::Init(double k, double q)
{
    m_k.store(k, std::memory_order_relaxed);
    m_q.store(q, std::memory_order_relaxed);
}

void CCalibrationTypeKQ::ToReal(void* value, uint32_t, int32_t valueType, const void* raw, uint32_t,
                                int32_t rawType)
{
    if (valueType == VALUE_FLOAT64) {
        switch (rawType) {
        case RAW_UINT16: conversion::StoreDouble(value, ToReal(conversion::Load<uint16_t>(raw))); return;
        case RAW_UINT32: conversion::StoreDouble(value, ToReal(conversion::Load<uint32_t>(raw))); return;
        case RAW_INT32: conversion::StoreDouble(value, ToReal(conversion::Load<int32_t>(raw))); return;
        case RAW_INT64: conversion::StoreDouble(value, ToReal(conversion::Load<int64_t>(raw))); return;
        default: break;
        }
    }
    conversion::RefuseConversion(rawType, valueType);
}

double CCalibrationTypeKQ::ToReal(double raw)
{
    return Apply(raw);
}

double CCalibrationTypeKQ::ToReal(int64_t raw)
{
    return Apply(static_cast<double>(raw));
}

double CCalibrationTypeKQ::ToReal(uint16_t raw)
{
    return Apply(static_cast<double>(raw));
}

double CCalibrationTypeKQ::ToReal(uint32_t raw)
{
    return Apply(static_cast<double>(raw));
}

double CCalibrationTypeKQ::ToReal(int32_t raw)
{
    return Apply(static_cast<double>(raw));
}
