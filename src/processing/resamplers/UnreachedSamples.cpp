#include "UnreachedSamples.h"

#include <algorithm>

CUnreachedSamples::CUnreachedSamples(int first, int last, bool pausedAtFirst, bool startKnown, double startMetres,
                                     const std::deque<CCommandSchedule::Entry>& waiting,
                                     const CCommandSchedule::Entry* afterLast, const PositionOf& positionOf)
{
    bool paused = pausedAtFirst;
    int stretchFirst = first;
    bool stretchStartKnown = startKnown;
    double stretchStartMetres = startMetres;
    for (const CCommandSchedule::Entry& command : waiting) {
        if (command.sample > last)
            break;
        const int stretchLast = std::max(command.sample, stretchFirst) - 1;
        const bool pausing = command.command == SystemState::Pause;
        if (paused == pausing) {
            // Pausing a paused trolley or resuming a moving one changes nothing.
            continue;
        }
        if (paused) {
            m_paused += std::max(0, stretchLast - stretchFirst + 1);
            // The track moves on from where the pause froze it.
            stretchStartKnown = positionOf(command.sample - 1, &command, stretchStartMetres);
        } else {
            AddMoving(stretchFirst, stretchLast, stretchStartKnown, stretchStartMetres, &command, positionOf);
        }
        paused = !paused;
        stretchFirst = std::max(command.sample, stretchFirst);
    }
    if (paused)
        m_paused += std::max(0, last - stretchFirst + 1);
    else
        AddMoving(stretchFirst, last, stretchStartKnown, stretchStartMetres, afterLast, positionOf);
}

void CUnreachedSamples::AddMoving(int first, int last, bool startKnown, double startMetres,
                                  const CCommandSchedule::Entry* endCommand, const PositionOf& positionOf)
{
    if (last < first)
        return;
    m_moving += last - first + 1;
    double endMetres = 0.0;
    if (!startKnown || !positionOf(last, endCommand, endMetres)) {
        m_metresKnown = false;
        return;
    }
    m_metres += endMetres - startMetres;
}
