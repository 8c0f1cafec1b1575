// The one clock and sleeper through which every fixed wait of the core goes (time-outs, settle times,
// retry pauses). The product uses the steady system clock; tests hand a manual clock (tests/support) to the object under
// test so that waits of seconds pass at once and in a fixed order.
#pragma once

#include <cstdint>

class CChangeSignal;

class CClock {
public:
    virtual ~CClock() = default;

    // Milliseconds on a monotonic time line; only differences mean something.
    virtual int64_t NowMs() const = 0;

    // Waits the given milliseconds (nothing for 0 or less).
    virtual void SleepMs(int64_t ms) = 0;

    // A pause of at most the given milliseconds that the product ends as soon as the signal counts past
    // seen (CChangeSignal), so that a thread waiting for the system state follows it at once; a test's
    // clock passes the whole pause, as SleepMs does.
    virtual void WaitForChange(const CChangeSignal& signal, uint64_t seen, int64_t limitMs);

    // The steady system clock shared by the whole process.
    static CClock& System();
};

// The product's clock: std::chrono::steady_clock and std::this_thread::sleep_for, and the waits for a state
// change on the signal itself.
class CSystemClock : public CClock {
public:
    int64_t NowMs() const override;
    void SleepMs(int64_t ms) override;
    void WaitForChange(const CChangeSignal& signal, uint64_t seen, int64_t limitMs) override;
};
