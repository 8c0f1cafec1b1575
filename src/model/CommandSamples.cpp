#include "CommandSamples.h"

#include <algorithm>

void CCommandSamples::Clear()
{
    m_pause.store(-1);
    m_resume.store(-1);
    m_stop.store(-1);
}

bool CCommandSamples::HasASample(SystemState command)
{
    return command == SystemState::Pause || command == SystemState::Resume || command == SystemState::Stop;
}

void CCommandSamples::Note(SystemState command, int sample)
{
    switch (command) {
    case SystemState::Pause: m_pause.store(sample); break;
    case SystemState::Resume: m_resume.store(sample); break;
    case SystemState::Stop: m_stop.store(sample); break;
    default: break;
    }
}

int CCommandSamples::SampleOf(SystemState command) const
{
    switch (command) {
    case SystemState::Pause: return m_pause.load();
    case SystemState::Resume: return m_resume.load();
    case SystemState::Stop: return m_stop.load();
    default: return -1;
    }
}

int CCommandSamples::NewestOfRun(int cardNewest) const
{
    const int stop = m_stop.load();
    return stop < 0 ? cardNewest : std::min(cardNewest, stop - 1);
}
