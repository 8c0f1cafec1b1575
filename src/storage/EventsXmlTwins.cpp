/*
 * Pairs records with stored events of the same text, giving each stored event out at most once.
 * Events are filed by text, either all of them through Add or, after Expect has named the texts,
 * only the matching ones through AddExpected. Take then looks on one step or, for a negative step,
 * from the front; both ways share the taken flags, so neither gives out what the other took.
 */
#include "EventsXmlTwins.h"

#include "model/DataEvent.h"

namespace StoredGuiEventPlaces {

int64_t TwinStep(const CDataEventContent& record, const S_Steps& steps)
{
    return NamesItsPlace(record) ? steps.Clamp(record.sampleIndex) : -1;
}

void CEventsXmlTwins::Add(const CDataEvent& stored)
{
    AddTo(m_byText[TextWithoutPlace(stored)], stored.Content());
}

const std::string& CEventsXmlTwins::Expect(std::string text)
{
    // A text already present keeps its entry, and rehashing does not move the key, so the
    // reference stays good.
    return m_byText.try_emplace(std::move(text)).first->first;
}

void CEventsXmlTwins::AddExpected(const CDataEvent& stored)
{
    const auto found = m_byText.find(TextWithoutPlace(stored));
    if (found != m_byText.end())
        AddTo(found->second, stored.Content());
}

void CEventsXmlTwins::AddTo(S_OfText& twins, const CDataEventContent& stored)
{
    twins.places.push_back({stored.sampleIndex, stored.distanceValue, stored.distanceSymbol});
    twins.taken.push_back(false);
}

bool CEventsXmlTwins::Take(const std::string& text, int64_t step, S_Place& place)
{
    const auto found = m_byText.find(text);
    if (found == m_byText.end())
        return false;
    return step < 0 ? TakeFirstLeft(found->second, place) : TakeOnStep(found->second, step, place);
}

bool CEventsXmlTwins::TakeOnStep(S_OfText& twins, int64_t step, S_Place& place)
{
    // Most texts are stored once: their one twin is looked at alone.
    if (twins.places.size() == 1)
        return twins.places[0].step == step && TakeAt(twins, 0, place);
    // Steps 5, 9, 5 give 5 -> {0, 2} and 9 -> {1}. The index is not extended later, so an event
    // added after this would be missed.
    if (twins.onStep.empty())
        for (std::size_t position = 0; position < twins.places.size(); ++position)
            twins.onStep[twins.places[position].step].push_back(position);
    const auto onStep = twins.onStep.find(step);
    if (onStep == twins.onStep.end())
        return false;
    // Each is looked at once: one taken by a record of any step is let go of for good.
    std::deque<std::size_t>& positions = onStep->second;
    while (!positions.empty()) {
        const std::size_t position = positions.front();
        positions.pop_front();
        if (TakeAt(twins, position, place))
            return true;
    }
    return false;
}

bool CEventsXmlTwins::TakeFirstLeft(S_OfText& twins, S_Place& place)
{
    // A taken flag is never cleared, so firstLeft only moves forward and no position is passed
    // over twice.
    while (twins.firstLeft < twins.places.size() && twins.taken[twins.firstLeft])
        ++twins.firstLeft;
    return twins.firstLeft < twins.places.size() && TakeAt(twins, twins.firstLeft, place);
}

bool CEventsXmlTwins::TakeAt(S_OfText& twins, std::size_t position, S_Place& place)
{
    if (twins.taken[position])
        return false;
    twins.taken[position] = true;
    place = twins.places[position];
    return true;
}

}  // namespace StoredGuiEventPlaces
