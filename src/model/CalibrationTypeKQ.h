// Linear calibration value = (raw - q) x k. The channel calibration reads and changes k and q on the data
// thread while GUI connections read them: each is read and written whole, and costs the conversion nothing
// more than a plain number would. A reader that shows or stores k and q together takes them as the pair one
// Init gave (GetKQ): a version counter, odd while a pair is being written, tells it to read again.
#pragma once

#include "CalibrationType.h"

#include <atomic>
#include <cstdint>

// k and q of one linear calibration, as one pair.
struct S_KQ {
    double k = 1.0;
    double q = 0.0;
};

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

    double GetK() const { return m_k.load(std::memory_order_relaxed); }
    double GetQ() const { return m_q.load(std::memory_order_relaxed); }
    // k and q as one Init stored them, never k of one and q of another.
    S_KQ GetKQ() const;
    // A new k, or a new q, beside the other as it is at that moment: no other writer comes in between.
    void InitK(double k);
    void InitQ(double q);
    // Gives the calibration the next pair only where it still holds the expected one, as one step with respect
    // to every other writer; whether it did.
    bool ReplaceIf(const S_KQ& expected, const S_KQ& next);

private:
    double Apply(double raw) const { return (raw - GetQ()) * GetK(); }
    void Store(double k, double q);
    // One writer at a time: makes the version odd and returns the even one it found; Release stores the pair
    // and makes the version even again.
    uint32_t Acquire();
    void Release(uint32_t version, const S_KQ& pair);

    std::atomic<double> m_k{1.0};
    std::atomic<double> m_q{0.0};
    // Even while the pair is whole; a writer makes it odd for the time it stores k and q.
    std::atomic<uint32_t> m_version{0};
};
