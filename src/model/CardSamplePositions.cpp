#include "CardSamplePositions.h"

#include "core/DataVectorBuffer.h"

#include <algorithm>

void CCardSamplePositions::Start(const CDataVectorBuffer& card)
{
    m_card = &card;
    const std::size_t slots = static_cast<std::size_t>(std::max(card.GetCount(), 1));
    m_samples.assign(slots, -1);
    m_metres.assign(slots, 0.0);
    m_newest = -1;
    m_noted = true;
}

bool CCardSamplePositions::IsOfTheRunBefore(int64_t sample) const
{
    // The ring only grows within a run.
    return m_card != nullptr && sample > static_cast<int64_t>(m_card->GetLast()) + 1;
}

int CCardSamplePositions::CardNewest() const
{
    return m_card != nullptr ? m_card->GetLast() : -1;
}

void CCardSamplePositions::Stop()
{
    m_noted = false;
    m_card = nullptr;
    m_newest = -1;
}

void CCardSamplePositions::Note(int sample, double metres)
{
    if (!m_noted || sample < 0)
        return;
    const int slot = SlotOf(sample);
    m_samples[static_cast<std::size_t>(slot)] = sample;
    m_metres[static_cast<std::size_t>(slot)] = metres;
    m_newest = std::max(m_newest, sample);
}

bool CCardSamplePositions::Find(int sample, Position& position) const
{
    if (!m_noted || m_newest < 0 || sample > m_newest)
        return false;
    // A sample older than the positions kept stands at the oldest position kept: the nearest after it.
    const int oldestKept = std::max(0, m_newest - static_cast<int>(m_samples.size()) + 1);
    for (int at = std::max(sample, oldestKept); at <= m_newest; ++at) {
        const std::size_t slot = static_cast<std::size_t>(SlotOf(at));
        if (m_samples[slot] != at)
            continue;  // given to a newer sample before it was examined
        position.metres = m_metres[slot];
        position.own = at == sample;
        return true;
    }
    return false;
}

bool CCardSamplePositions::Newest(Position& position) const
{
    return Find(m_newest, position);
}
