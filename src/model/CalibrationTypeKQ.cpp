/*
 * Converts raw numbers linearly and lets several threads replace k and q without a mutex. Every
 * writer goes through Acquire, which makes the version odd, and Release, which stores the pair and
 * makes it even again; GetKQ retries until it sees one even version on both sides of its reads.
 * With k = 0.5 and q = 10, a raw 110 becomes 50.
 */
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
    Release(Acquire(), S_KQ{k, q});
}

// Each call must be paired with a Release on the same path: a second Acquire in between would spin
// forever on the odd version.
uint32_t CCalibrationTypeKQ::Acquire()
{
    // One writer at a time makes the version odd; the conversion goes on reading k and q as it always did.
    uint32_t version = m_version.load(std::memory_order_relaxed);
    while ((version & 1U) != 0 ||
           !m_version.compare_exchange_weak(version, version + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
        std::this_thread::yield();
        version = m_version.load(std::memory_order_relaxed);
    }
    // Keeps the odd version ahead of the k and q stores, so a reader that sees a new number also
    // sees that the version moved.
    std::atomic_thread_fence(std::memory_order_release);
    return version;
}

void CCalibrationTypeKQ::Release(uint32_t version, const S_KQ& pair)
{
    m_k.store(pair.k, std::memory_order_relaxed);
    m_q.store(pair.q, std::memory_order_relaxed);
    // Acquire found 4 and left 5, so 6 is stored here; parity survives the counter's wrap.
    m_version.store(version + 2, std::memory_order_release);
}

void CCalibrationTypeKQ::InitK(double k)
{
    const uint32_t version = Acquire();
    // The other number is read only after Acquire, otherwise a concurrent writer's change to it
    // would be lost.
    Release(version, S_KQ{k, GetQ()});
}

void CCalibrationTypeKQ::InitQ(double q)
{
    const uint32_t version = Acquire();
    Release(version, S_KQ{GetK(), q});
}

bool CCalibrationTypeKQ::ReplaceIf(const S_KQ& expected, const S_KQ& next)
{
    const uint32_t version = Acquire();
    const S_KQ held{GetK(), GetQ()};
    const bool replaced = held.k == expected.k && held.q == expected.q;
    // The version must be released even without a match, so the held pair is written back
    // unchanged. A NaN in either pair never matches.
    Release(version, replaced ? next : held);
    return replaced;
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
        // The type given to Load selects the ToReal overload.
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
