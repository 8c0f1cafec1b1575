// The card samples of a run that its stop left unexamined (a data thread behind the card, its catch-up cut short),
// walked through the pauses and resumes taken among them: the samples taken while the trolley was measured are what
// the run does not store; those taken while paused store nothing in any case.
#pragma once

#include "CommandSchedule.h"

#include <deque>

class CUnreachedSamples {
public:
    // The samples first..last, paused or not at first, with the commands waiting in the order they take effect.
    CUnreachedSamples(int first, int last, bool pausedAtFirst, const std::deque<CCommandSchedule::Entry>& waiting);

    int MovingSamples() const { return m_moving; }
    int PausedSamples() const { return m_paused; }

private:
    // The samples first..last, taken while paused or not.
    void Add(int first, int last, bool paused);

    int m_moving = 0;
    int m_paused = 0;
};
