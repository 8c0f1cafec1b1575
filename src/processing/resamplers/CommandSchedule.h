// The operator's pauses and resumes that a resampler of the card's samples has taken but whose card sample it has
// not examined yet: a data thread behind the card reads a command seconds before it reaches the sample at which the
// core accepted it, and the samples in between were taken before the command. They take effect in order, each at
// its own sample.
#pragma once

#include "model/CommandSamples.h"

#include <deque>

class CCommandSchedule {
public:
    using Entry = CCommandSamples::Accepted;

    // The run starts: nothing waits.
    void Clear() { m_waiting.clear(); }
    // The command takes effect at its sample (-1: where it is not known, at once). Returns whether it takes effect
    // now, before the sample examined next, rather than later.
    bool Take(const Entry& command, int nextToExamine);
    // The commands whose sample the examination of that sample reaches, in order; each is given to apply.
    template <typename Apply>
    void ReachSample(int sample, Apply apply)
    {
        while (!m_waiting.empty() && m_waiting.front().sample <= sample) {
            const Entry command = std::move(m_waiting.front());
            m_waiting.pop_front();
            apply(command);
        }
    }
    // The commands still waiting, the next first.
    const std::deque<Entry>& Waiting() const { return m_waiting; }

private:
    std::deque<Entry> m_waiting;
};
