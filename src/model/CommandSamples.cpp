/*
 * Records at which sample the pause, resume and stop commands took effect, and keeps the accepted
 * commands in order. Writers and Since share the mutex, while the newest sample of each command is
 * read from atomics without it; -1 means none noted.
 */
#include "CommandSamples.h"

#include <algorithm>

void CCommandSamples::Clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_accepted.clear();
    m_count.store(0);
    m_pause.store(-1);
    m_resume.store(-1);
    m_stop.store(-1);
}

bool CCommandSamples::HasASample(SystemState command)
{
    return command == SystemState::Pause || command == SystemState::Resume || command == SystemState::Stop;
}

void CCommandSamples::Note(SystemState command, int sample, std::vector<uint8_t> cardRecord)
{
    if (!HasASample(command))
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    switch (command) {
    case SystemState::Pause: m_pause.store(sample); break;
    case SystemState::Resume: m_resume.store(sample); break;
    // Only Stop can arrive here, since the check above let just three commands through. A repeated
    // command overwrites its sample, but the list keeps both.
    default: m_stop.store(sample); break;
    }
    m_accepted.push_back({command, sample, std::move(cardRecord)});
    // Counted once whole: a reader that sees the count finds the command.
    m_count.store(m_accepted.size());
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
    // The run ends just before the stop sample: with stop 500, a card at 510 gives 499 and one at
    // 300 gives 300.
    return stop < 0 ? cardNewest : std::min(cardNewest, stop - 1);
}

std::vector<CCommandSamples::Accepted> CCommandSamples::Since(std::size_t first) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (first >= m_accepted.size())
        return {};
    return std::vector<Accepted>(m_accepted.begin() + static_cast<std::ptrdiff_t>(first), m_accepted.end());
}
