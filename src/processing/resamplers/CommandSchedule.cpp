#include "CommandSchedule.h"

bool CCommandSchedule::Take(const Entry& command, int nextToExamine)
{
    // One that waits keeps every later one behind it.
    if (m_waiting.empty() && command.sample <= nextToExamine)
        return true;
    m_waiting.push_back(command);
    return false;
}
