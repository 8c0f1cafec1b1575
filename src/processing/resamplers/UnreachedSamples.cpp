/*
 * Splits a range of card samples at the commands that change the pause state, and totals the
 * moving and the paused stretches separately.
 */
#include "UnreachedSamples.h"

#include <algorithm>

CUnreachedSamples::CUnreachedSamples(int first, int last, bool pausedAtFirst,
                                     const std::deque<CCommandSchedule::Entry>& waiting)
{
    bool paused = pausedAtFirst;
    int stretchFirst = first;
    for (const CCommandSchedule::Entry& command : waiting) {
        if (command.sample > last)
            break;
        // Pausing a paused trolley or resuming a moving one changes nothing.
        if (paused == (command.command == SystemState::Pause))
            continue;
        // The command's own sample opens the next stretch. A command from before this stretch
        // leaves it empty, and Add counts that as zero.
        Add(stretchFirst, std::max(command.sample, stretchFirst) - 1, paused);
        paused = !paused;
        stretchFirst = std::max(command.sample, stretchFirst);
    }
    Add(stretchFirst, last, paused);
}

void CUnreachedSamples::Add(int first, int last, bool paused)
{
    (paused ? m_paused : m_moving) += std::max(0, last - first + 1);
}
