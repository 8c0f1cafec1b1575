// The card samples of a run that its stop left unexamined (a data thread behind the card, its catch-up cut short),
// walked through the pauses and resumes taken among them: the samples taken while the trolley was measured and the
// track they covered are what the run does not store; those taken while paused store nothing in any case.
#pragma once

#include "CommandSchedule.h"

#include <deque>
#include <functional>

class CUnreachedSamples {
public:
    // The track position the run gives a sample (false where neither the card's ring nor the command's record holds
    // its wheel counts); the command is the one whose sample lies right after it, or null. A sample taken while
    // paused stands where the pause froze the track.
    using PositionOf = std::function<bool(int sample, const CCommandSchedule::Entry* command, double& metres)>;

    // The samples first..last, the one before first examined at the given position (known or not), paused or not,
    // with the commands waiting in the order they take effect, and the command right after last (the stop, whose
    // record holds last's counts), if known.
    CUnreachedSamples(int first, int last, bool pausedAtFirst, bool startKnown, double startMetres,
                      const std::deque<CCommandSchedule::Entry>& waiting, const CCommandSchedule::Entry* afterLast,
                      const PositionOf& positionOf);

    int MovingSamples() const { return m_moving; }
    int PausedSamples() const { return m_paused; }
    // The track the moving samples covered; known only where every end of their stretches is.
    bool MetresKnown() const { return m_metresKnown; }
    double Metres() const { return m_metres; }

private:
    // A stretch first..last taken while measuring, starting from a known position or not.
    void AddMoving(int first, int last, bool startKnown, double startMetres, const CCommandSchedule::Entry* endCommand,
                   const PositionOf& positionOf);

    int m_moving = 0;
    int m_paused = 0;
    bool m_metresKnown = true;
    double m_metres = 0.0;
};
