#include "EventsXmlTwins.h"

#include "model/DataEvent.h"

namespace StoredGuiEventPlaces {

int64_t TwinStep(const CDataEventContent& record, const S_Steps& steps)
{
    return NamesItsPlace(record) ? steps.Clamp(record.sampleIndex) : -1;
}

void CEventsXmlTwins::Add(const CDataEvent& stored)
{
    const CDataEventContent& content = stored.Content();
    S_OfText& twins = m_byText[TextWithoutPlace(stored)];
    twins.onStep[content.sampleIndex].push_back(twins.places.size());
    twins.places.push_back({content.sampleIndex, content.distanceValue, content.distanceSymbol});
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
    const auto onStep = twins.onStep.find(step);
    if (onStep == twins.onStep.end())
        return false;
    // Each is looked at once: one taken by a record of any step is let go of for good.
    std::deque<std::size_t>& positions = onStep->second;
    while (!positions.empty()) {
        const std::size_t position = positions.front();
        positions.pop_front();
        if (twins.taken[position])
            continue;
        twins.taken[position] = true;
        place = twins.places[position];
        return true;
    }
    return false;
}

bool CEventsXmlTwins::TakeFirstLeft(S_OfText& twins, S_Place& place)
{
    while (twins.firstLeft < twins.places.size() && twins.taken[twins.firstLeft])
        ++twins.firstLeft;
    if (twins.firstLeft == twins.places.size())
        return false;
    twins.taken[twins.firstLeft] = true;
    place = twins.places[twins.firstLeft];
    return true;
}

}  // namespace StoredGuiEventPlaces
