#include "StoredGuiEventPlaces.h"

#include "EventsXmlTwins.h"
#include "fields/EventsFileReader.h"

#include "core/DataVectorBuffer.h"
#include "model/DataEvent.h"
#include "model/EquidistantSteps.h"
#include "model/EventFactory.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace StoredGuiEventPlaces {

bool NamesItsPlace(const CDataEventContent& content)
{
    return content.sampleIndex >= 0 && !content.sampleIndexGroup.empty();
}

std::string NameOf(const CDataEventContent& content)
{
    return content.description.empty() ? content.symbol : content.description;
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

// Adds the events of the run's events.xml that may share their text with an event of the descriptions to the twins.
void AddMayShareText(const pugi::xml_node& eventList, CEventFactory& factory, const CDescriptions& descriptions,
                     StoredGuiEventPlaces::CEventsXmlTwins& twins)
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
        twins.Add(event);
    }
}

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
    m_steps = steps;
    m_atTheirDistance = S_SentEvents();
    m_beyondTheSteps = S_SentEvents();
    m_onStepsNotStored = S_SentEvents();
    CDescriptions withoutPlace;
    walk([&](CDataEvent& event) {
        const CDataEventContent& content = event.Content();
        if (!NamesItsPlace(content))
            withoutPlace.Add(content.description);
        else if (steps.Clamp(content.sampleIndex) != content.sampleIndex)
            m_onStepsNotStored.Add({NameOf(content), content.distanceValue, content.sampleIndex});
    });
    if (withoutPlace.IsEmpty())
        return;
    withoutPlace.Sort();
    pugi::xml_document document;
    const EventsFileReader::Result read = EventsFileReader::Read(readEventsFile, document);
    std::unique_ptr<CEventsXmlTwins> twins;
    if (read.eventList) {
        twins = std::make_unique<CEventsXmlTwins>();
        AddMayShareText(read.eventList, factory, withoutPlace, *twins);
        S_StoredPlace taken;
        walk([&](CDataEvent& event) {
            const CDataEventContent& content = event.Content();
            if (NamesItsPlace(content) && withoutPlace.Holds(content.description))
                twins->Take(TextWithoutPlace(event), TwinStep(content, steps), taken);
        });
    }
    int n = 0;
    walk([&](CDataEvent& event) {
        const int walked = n++;
        const CDataEventContent& content = event.Content();
        if (NamesItsPlace(content))
            return;
        S_StoredPlace place;
        if (twins != nullptr && twins->Take(TextWithoutPlace(event), TwinStep(content, steps), place)) {
            m_fromEventsXml[walked] = place;
            return;
        }
        const S_SentEvent sent{NameOf(content), content.distanceValue};
        (steps.EndBefore(content.distanceValue) ? m_beyondTheSteps : m_atTheirDistance).Add(sent);
    });
}

void CPlaces::Mark(CDataEvent& event, int n) const
{
    CDataEventContent& content = event.Content();
    if (NamesItsPlace(content)) {
        content.storedStep = m_steps.Clamp(content.sampleIndex);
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
