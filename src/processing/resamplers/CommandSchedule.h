// The operator's pauses and resumes that a resampler of the card's samples has taken but whose card sample it has
// not examined yet: a data thread behind the card takes a command seconds before it reaches the sample at which the
// core accepted it, and the samples in between were taken before the command. They take effect in order, each at
// its own sample.
#pragma once

#include <deque>

class CCommandSchedule {
public:
    enum class Command { Pause, Resume };

    // The run starts: nothing waits.
    void Clear() { m_waiting.clear(); }
    // The command takes effect at the sample (-1: where it is not known, at once). Returns whether it takes effect
    // now, before the sample examined next, rather than later.
    bool Take(Command command, int sample, int nextToExamine);
    // The commands whose sample the examination of that sample reaches, in order; each is given to apply.
    template <typename Apply>
    void ReachSample(int sample, Apply apply)
    {
        while (!m_waiting.empty() && m_waiting.front().sample <= sample) {
            const Command command = m_waiting.front().command;
            m_waiting.pop_front();
            apply(command);
        }
    }
    bool IsEmpty() const { return m_waiting.empty(); }

private:
    struct Waiting {
        Command command;
        int sample;
    };
    std::deque<Waiting> m_waiting;
};
