#include "CommandSchedule.h"

bool CCommandSchedule::Take(Command command, int sample, int nextToExamine)
{
    // One that waits keeps every later one behind it.
    if (m_waiting.empty() && sample <= nextToExamine)
        return true;
    m_waiting.push_back({command, sample});
    return false;
}
