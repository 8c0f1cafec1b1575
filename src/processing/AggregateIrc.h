// An encoder position from a wrapping 16-bit counter channel: the step's newest counter reading is unwrapped
// by the embedded CIrc into a signed 64-bit position (times the direction sign) and stored whole. It keeps
// its counter across steps; Reset makes the next reading the new starting point (after a resume), Clear
// restarts the counter.
#pragma once

#include "Aggregate.h"

#include "core/Irc.h"

#include <cstdint>

template <typename TSample = uint16_t, typename TAccumulator = int64_t>
class CAggregateIrc : public CAggregate<TSample, TAccumulator> {
public:
    CAggregateIrc() { m_irc.Reset(); }

    void Clear() override { m_irc.Reset(); }
    void SetDirection(int direction) override { m_irc.SetDirection(direction); }
    void Reset() override { m_irc.RequestResync(); }

protected:
    // The newest reading of the step is the counter's state at the step's end.
    bool Add(TAccumulator& accumulator, TSample sample, bool firstSample) override
    {
        (void)firstSample;
        accumulator = static_cast<TAccumulator>(sample);
        return true;
    }

    // A step without samples keeps the position: feeding the counter a made-up reading of 0 would move it.
    void Finish(TAccumulator& accumulator, int taken) override
    {
        if (taken == 0)
            accumulator = m_irc.GetPosition();
        else
            accumulator = m_irc.Update(static_cast<uint16_t>(static_cast<uint64_t>(accumulator) & 0xFFFFu));
    }

    // The position is a signed 64-bit value, not a counter reading.
    void Store(TAccumulator& accumulator, CDataVector& target, const CDataHandler& targetHandler,
               bool targetValuePart, int element) override
    {
        const int64_t position = accumulator;
        CAggregate<TSample, TAccumulator>::StoreBytes(&position, sizeof(position), target, targetHandler,
                                                      targetValuePart, element);
    }

private:
    CIrc m_irc;
};
