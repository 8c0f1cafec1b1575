#include "CalibrationTypeKQ.h"

#include "CalibrationConversion.h"

#include "core/DataTypeInfo.h"

#include <thread>

namespace conversion = CalibrationConversion;

void CCalibrationTypeKQ::Reset()
{
    Store(1.0, 0.0);
}

void CCalibrationTypeKQ::Init(double k, double q)
{
    Store(k, q);
}

void CCalibrationTypeKQ::Store(double k, double q)
{
    // One writer at a time makes the version odd; the conversion goes on reading k and q as it always did.
    uint32_t version = m_version.load(std::memory_order_relaxed);
    while ((version & 1U) != 0 ||
           !m_version.compare_exchange_weak(version, version + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
        std::this_thread::yield();
        version = m_version.load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_release);
    m_k.store(k, std::memory_order_relaxed);
    m_q.store(q, std::memory_order_relaxed);
    m_version.store(version + 2, std::memory_order_release);
}

S_KQ CCalibrationTypeKQ::GetKQ() const
{
    for (;;) {
        const uint32_t before = m_version.load(std::memory_order_acquire);
        S_KQ pair;
        pair.k = m_k.load(std::memory_order_relaxed);
        pair.q = m_q.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1U) == 0 && m_version.load(std::memory_order_relaxed) == before)
            return pair;
        std::this_thread::yield();
    }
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
