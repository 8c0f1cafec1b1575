// The card samples at which the core accepted the operator's pause, resume and stop of the run. An operator's
// command takes effect where the trolley was when the core accepted it, however far behind the data thread reads
// the card: a pause freezes the track from its sample, a resume moves it on from its own, and the run ends with
// the sample before the stop's (the card goes on sampling until its thread takes the stop, and what it took after
// the stop was accepted is not the run's).
//
// Written by the thread that accepts a command (a GUI connection, the console), under the model's lock; read by the
// data thread when it takes the command and while it examines the card's samples.
#pragma once

#include "core/SystemState.h"

#include <atomic>

class CCommandSamples {
public:
    // A run begins: no command of it was accepted yet.
    void Clear();
    // The command was accepted when the card's next sample was to take that index; -1 where no run's ring is known.
    void Note(SystemState command, int sample);
    // Whether the command is one that takes effect at its card sample.
    static bool HasASample(SystemState command);
    // The card sample of the newest accepted command of that kind in the run; -1 when none was noted.
    int SampleOf(SystemState command) const;
    // The newest card sample of the run, given the card's newest: the one before the stop's once it was accepted.
    int NewestOfRun(int cardNewest) const;

private:
    std::atomic<int> m_pause{-1};
    std::atomic<int> m_resume{-1};
    std::atomic<int> m_stop{-1};
};
