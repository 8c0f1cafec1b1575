#include "StoredGuiEventPlaces.h"

#include "fields/EventsFileReader.h"

#include "core/DataVectorBuffer.h"
#include "model/DataEvent.h"
#include "model/EquidistantSteps.h"
#include "model/EventFactory.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace StoredGuiEventPlaces {

bool NamesItsPlace(const CDataEventContent& content)
{
    return content.sampleIndex >= 0 && !content.sampleIndexGroup.empty();
}

std::string TextWithoutPlace(const CDataEvent& event)
{
    CDataEvent unplaced;
    unplaced.CopyFrom(&event);
    CDataEventContent& content = unplaced.Content();
    content.distanceValue = 0.0;
    content.distanceSymbol.clear();
    content.locationValue = 0.0;
    content.locationSymbol.clear();
    content.locationGroup.clear();
    content.sampleIndex = 0;
    content.sampleIndexGroup.clear();
    return unplaced.WriteXml();
}

}  // namespace StoredGuiEventPlaces

namespace {

using StoredGuiEventPlaces::NamesItsPlace;
using StoredGuiEventPlaces::TextWithoutPlace;
using S_StoredPlace = StoredGuiEventPlaces::S_Place;

// The descriptions of the events whose records name no place: only an event of one of them shares its text with
// one of those, so that the others need not be read whole.
class CDescriptions {
public:
    void Add(const std::string& description) { m_sorted.push_back(description); }
    void Sort() { std::sort(m_sorted.begin(), m_sorted.end()); }
    bool Holds(const std::string& description) const
    {
        return std::binary_search(m_sorted.begin(), m_sorted.end(), description);
    }
    // Whether a stored Description whose first text is this may be one of them: the text of the element is the
    // description, or the first part of it (a reader may split a text or leave blanks out).
    bool MayHold(const std::string& firstText) const
    {
        const auto candidate = std::lower_bound(m_sorted.begin(), m_sorted.end(), firstText);
        return candidate != m_sorted.end() && candidate->compare(0, firstText.size(), firstText) == 0;
    }
    bool IsEmpty() const { return m_sorted.empty(); }

private:
    std::vector<std::string> m_sorted;
};

// The places of the events of the run's events.xml that may share their text with an event of the descriptions, by
// their texts without place, each text's in stored order.
class CRunPlaces {
public:
    CRunPlaces(const pugi::xml_node& eventList, CEventFactory& factory, const CDescriptions& descriptions)
    {
        for (pugi::xml_node element = eventList.first_child(); element; element = element.next_sibling()) {
            if (element.type() != pugi::node_element || !descriptions.MayHold(element.child_value("Description")))
                continue;
            CDataEvent event;
            try {
                if (!factory.ParseEvent(&event, element))
                    continue;
            } catch (const Poco::Exception&) {
                continue;  // the replay's reading of events.xml names it
            }
            const CDataEventContent& content = event.Content();
            m_places[TextWithoutPlace(event)].push_back({content.sampleIndex, content.distanceValue,
                                                         content.distanceSymbol});
        }
    }

    // Takes the first place of the text not taken yet, on the step where one is given (-1: any); false when
    // there is none.
    bool Take(const std::string& text, int64_t step, S_StoredPlace& place)
    {
        const auto found = m_places.find(text);
        if (found == m_places.end())
            return false;
        std::deque<S_StoredPlace>& places = found->second;
        for (auto it = places.begin(); it != places.end(); ++it)
            if (step < 0 || it->step == step) {
                place = *it;
                places.erase(it);
                return true;
            }
        return false;
    }

private:
    std::map<std::string, std::deque<S_StoredPlace>> m_places;
};

}  // namespace

namespace StoredGuiEventPlaces {

Walk WalkRing(CDataVectorBuffer& events)
{
    // Oldest first, as the event processor reads them (by index from 0 up). A look for a further event reserves the
    // next index, which gives a full ring's oldest slot up at once: that event is still in its record, which no
    // reader finds any more, and is changed without waiting for one.
    return [&events](const std::function<void(CDataEvent& event)>& visit) {
        const int last = events.GetLast();
        for (int index = std::max(0, last - events.GetCount() + 1); index <= last; ++index) {
            const CDataObjectBuffer::CRewrittenRecord record(events, index);
            CDataObject* held = record.Get() != nullptr ? record.Get() : events.Get(index);
            if (auto* event = dynamic_cast<CDataEvent*>(held))
                visit(*event);
        }
    };
}

void S_SentEvents::Add(const S_SentEvent& event)
{
    ++count;
    if (named.size() < CPlaces::kSentNamedAtMost)
        named.push_back(event);
}

bool S_Steps::EndBefore(double distance) const
{
    return count > 0 && length > 0.0 && std::isfinite(distance) &&
           EquidistantSteps::StepHolding(distance, length) > count - 1;
}

void CPlaces::Find(const Walk& walk, const std::function<std::string()>& readEventsFile, CEventFactory& factory,
                   const S_Steps& steps)
{
    m_fromEventsXml.clear();
    m_atTheirDistance = S_SentEvents();
    m_beyondTheSteps = S_SentEvents();
    CDescriptions withoutPlace;
    walk([&](CDataEvent& event) {
        if (!NamesItsPlace(event.Content()))
            withoutPlace.Add(event.Content().description);
    });
    if (withoutPlace.IsEmpty())
        return;
    withoutPlace.Sort();
    pugi::xml_document document;
    const EventsFileReader::Result read = EventsFileReader::Read(readEventsFile, document);
    std::unique_ptr<CRunPlaces> places;
    if (read.eventList) {
        places = std::make_unique<CRunPlaces>(read.eventList, factory, withoutPlace);
        S_StoredPlace taken;
        walk([&](CDataEvent& event) {
            const CDataEventContent& content = event.Content();
            if (NamesItsPlace(content) && withoutPlace.Holds(content.description))
                places->Take(TextWithoutPlace(event), content.sampleIndex, taken);
        });
    }
    int n = 0;
    walk([&](CDataEvent& event) {
        const int walked = n++;
        const CDataEventContent& content = event.Content();
        if (NamesItsPlace(content))
            return;
        S_StoredPlace place;
        if (places != nullptr && places->Take(TextWithoutPlace(event), -1, place)) {
            m_fromEventsXml[walked] = place;
            return;
        }
        const S_SentEvent sent{content.description.empty() ? content.symbol : content.description,
                               content.distanceValue};
        (steps.EndBefore(content.distanceValue) ? m_beyondTheSteps : m_atTheirDistance).Add(sent);
    });
}

void CPlaces::Mark(CDataEvent& event, int n) const
{
    CDataEventContent& content = event.Content();
    if (NamesItsPlace(content)) {
        content.storedStep = content.sampleIndex;
        return;
    }
    const auto found = m_fromEventsXml.find(n);
    if (found == m_fromEventsXml.end()) {
        // Nothing tells where the run placed it: it stands at the Distance its record holds.
        content.placedAtItsDistance = true;
        return;
    }
    content.distanceValue = found->second.distance;
    content.distanceSymbol = found->second.distanceSymbol;
    content.sampleIndex = found->second.step;
    content.storedStep = found->second.step;
}

}  // namespace StoredGuiEventPlaces
