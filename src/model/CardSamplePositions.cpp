#include "CardSamplePositions.h"

#include "CommandSamples.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"

#include <algorithm>
#include <utility>

void CCardSamplePositions::BeginRun(const CDataVectorBuffer* card)
{
    {
        const std::lock_guard<std::mutex> lock(m_askMutex);
        m_card = card;
        m_cardResetsAtBegin = card != nullptr ? card->GetResetCount() : 0;
        m_asked.clear();
        m_askedRecords.clear();
    }
    Stop();
}

void CCardSamplePositions::Start(const CDataVectorBuffer& card, PositionAhead positionAhead)
{
    {
        const std::lock_guard<std::mutex> lock(m_askMutex);
        if (m_card != &card) {
            // A run that began without its card's ring (a bench of the class) takes the ring as it is now.
            m_card = &card;
            m_cardResetsAtBegin = card.GetResetCount() - 1;
        }
    }
    m_stretchesKept = static_cast<std::size_t>(std::max(card.GetCount(), 1));
    m_stretches.clear();
    m_awaited.clear();
    m_kept.clear();
    m_newest = -1;
    m_positionAhead = std::move(positionAhead);
    m_noted = true;
}

int CCardSamplePositions::NextSampleOf(const CDataVectorBuffer& card) const
{
    // Read before the newest: a reset seen here was complete, and the newest read after it is of the run's ring.
    if (&card == m_card && card.GetResetCount() == m_cardResetsAtBegin)
        return 0;
    return card.GetLast() + 1;
}

int CCardSamplePositions::NextSample() const
{
    const std::lock_guard<std::mutex> lock(m_askMutex);
    return m_card != nullptr ? NextSampleOf(*m_card) : -1;
}

int CCardSamplePositions::NoteCommand(SystemState command, CCommandSamples& commands)
{
    const std::lock_guard<std::mutex> lock(m_askMutex);
    const int next = m_card != nullptr ? NextSampleOf(*m_card) : -1;
    commands.Note(command, next, m_card != nullptr && next > 0 ? RecordBytes(*m_card, next - 1) : std::vector<uint8_t>());
    return next;
}

bool CCardSamplePositions::NextSampleBeforeTheStop(const CCommandSamples& commands, int& sample) const
{
    const std::lock_guard<std::mutex> lock(m_askMutex);
    if (commands.SampleOf(SystemState::Stop) >= 0)
        return false;
    sample = m_card != nullptr ? NextSampleOf(*m_card) : -1;
    return true;
}

std::vector<uint8_t> CCardSamplePositions::RecordBytes(const CDataVectorBuffer& card, int sample)
{
    const CDataObjectBuffer::CHeldRecord held(card, sample);
    const auto* record = static_cast<const CDataVector*>(held.Get());
    if (record == nullptr || record->GetData() == nullptr || record->GetSize() <= 0)
        return {};
    return std::vector<uint8_t>(record->GetData(), record->GetData() + record->GetSize());
}

int CCardSamplePositions::AskForTheNext(const CDataVectorBuffer& card)
{
    const std::lock_guard<std::mutex> lock(m_askMutex);
    const int next = NextSampleOf(card);
    m_asked.push_back(next);
    if (next > 0)
        m_askedRecords[next] = RecordBytes(card, next - 1);
    return next;
}

bool CCardSamplePositions::WhereTheTrolleyWas(int sample, double& metres) const
{
    Position examined;
    const bool found = Find(sample, examined);
    if (found && examined.own) {
        metres = examined.metres;
        return true;
    }
    if (PositionFromCounts(sample, metres))
        return true;
    // Given away unread where its counts are no longer known: the nearest sample examined after it stands in.
    metres = examined.metres;
    return found;
}

bool CCardSamplePositions::PositionFromCounts(int sample, double& metres) const
{
    if (!m_noted || !m_positionAhead)
        return false;
    if (m_positionAhead(sample, nullptr, metres))
        return true;
    std::vector<uint8_t> noted;
    {
        const std::lock_guard<std::mutex> lock(m_askMutex);
        const auto found = m_askedRecords.find(sample);
        if (found != m_askedRecords.end())
            noted = found->second;
    }
    // The card gave the sample away: the trolley stood where the card's newest record put it when the ask came.
    return !noted.empty() && m_positionAhead(sample - 1, &noted, metres);
}

void CCardSamplePositions::ForgetNotedRecord(int sample)
{
    const std::lock_guard<std::mutex> lock(m_askMutex);
    m_askedRecords.erase(sample);
}

int CCardSamplePositions::NewestToExamine(const CDataVectorBuffer& card)
{
    const std::lock_guard<std::mutex> lock(m_askMutex);
    m_awaited.insert(m_asked.begin(), m_asked.end());
    m_asked.clear();
    return card.GetLast();
}

int CCardSamplePositions::CardNewest() const
{
    const std::lock_guard<std::mutex> lock(m_askMutex);
    return m_card != nullptr ? m_card->GetLast() : -1;
}

int CCardSamplePositions::NewestOf(const CDataVectorBuffer& card) const
{
    const std::lock_guard<std::mutex> lock(m_askMutex);
    return card.GetLast();
}

void CCardSamplePositions::Stop()
{
    m_noted = false;
    m_positionAhead = nullptr;
    m_stretches.clear();
    m_awaited.clear();
    m_kept.clear();
    m_newest = -1;
}

void CCardSamplePositions::Note(int sample, double metres)
{
    if (!m_noted || sample <= m_newest)
        return;
    if (!m_stretches.empty() && sample == m_newest + 1 && metres == m_stretches.back().metres) {
        m_stretches.back().last = sample;
    } else {
        m_stretches.push_back({sample, sample, metres});
        if (m_stretches.size() > m_stretchesKept)
            m_stretches.pop_front();
    }
    m_newest = sample;
    if (!m_awaited.empty())
        KeepAskedUpTo(sample, metres);
}

void CCardSamplePositions::KeepAskedUpTo(int sample, double metres)
{
    while (!m_awaited.empty() && *m_awaited.begin() <= sample) {
        const int asked = *m_awaited.begin();
        m_kept[asked] = Position{metres, asked == sample};
        m_awaited.erase(m_awaited.begin());
        // One the card gave away unread keeps its record: where the trolley stood comes from it.
        if (asked == sample)
            ForgetNotedRecord(asked);
    }
}

bool CCardSamplePositions::Find(int sample, Position& position) const
{
    if (!m_noted || m_newest < 0 || sample > m_newest)
        return false;
    const auto kept = m_kept.find(sample);
    if (kept != m_kept.end()) {
        position = kept->second;
        return true;
    }
    // The first stretch that ends at or after the sample holds it, or is the nearest examined after it: the sample
    // was given to a newer one before it was examined, or is older than the stretches kept.
    const auto holding = std::lower_bound(m_stretches.begin(), m_stretches.end(), sample,
                                          [](const Stretch& stretch, int at) { return stretch.last < at; });
    position.metres = holding->metres;
    position.own = holding->first <= sample;
    return true;
}

bool CCardSamplePositions::Newest(Position& position) const
{
    return Find(m_newest, position);
}
