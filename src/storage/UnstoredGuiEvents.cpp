#include "UnstoredGuiEvents.h"

#include "StoredGuiEventPlaces.h"

#include "core/DataVectorBuffer.h"
#include "model/DataEvent.h"
#include "model/EquidistantSteps.h"

#include <cmath>
#include <cstdint>

namespace {

// The step on which events.xml holds the event of a record that names its place: the step it names, or the last
// where the measurement ends before it (as a replay stores it).
int64_t StepOf(const CDataEventContent& record, const StoredGuiEventPlaces::S_Steps& steps)
{
    return steps.Clamp(record.sampleIndex);
}

// The first step on which events.xml may hold the record's event: the step its record names; for a record written
// before its event was placed, the step before the one holding its Distance (the event stands within a step of it;
// an earlier version's record holds where the data thread was, behind the trolley), or the last where the
// measurement ends before that. 0 where nothing tells.
int64_t FirstStepOf(const CDataEventContent& record, const StoredGuiEventPlaces::S_Steps& steps)
{
    if (StoredGuiEventPlaces::NamesItsPlace(record))
        return StepOf(record, steps);
    if (steps.length <= 0.0 || !std::isfinite(record.distanceValue))
        return 0;
    return steps.Clamp(EquidistantSteps::StepHolding(record.distanceValue, steps.length) - 1);
}

// Whether events.xml holds the record's event: an event of the same text apart from its place, on the step the record
// names where it names one. The events are looked at from the newest back to those on steps before the first the
// record's event may stand on.
bool HoldsTheEventOf(const CDataEvent& record, const CDataVectorBuffer& storedEvents,
                     const StoredGuiEventPlaces::S_Steps& steps)
{
    const CDataEventContent& wanted = record.Content();
    const bool placed = StoredGuiEventPlaces::NamesItsPlace(wanted);
    const int64_t firstStep = FirstStepOf(wanted, steps);
    std::string text;
    for (int index = storedEvents.GetLast(); index >= 0 && index >= storedEvents.GetFirst(); --index) {
        const auto* stored = dynamic_cast<const CDataEvent*>(storedEvents.Get(index));
        if (stored == nullptr)
            continue;
        const CDataEventContent& content = stored->Content();
        if (content.sampleIndex >= 0 && content.sampleIndex < firstStep)
            return false;
        if (content.symbol != wanted.symbol || content.description != wanted.description ||
            (placed && content.sampleIndex != firstStep))
            continue;
        if (text.empty())
            text = StoredGuiEventPlaces::TextWithoutPlace(record);
        if (StoredGuiEventPlaces::TextWithoutPlace(*stored) == text)
            return true;
    }
    return false;
}

}  // namespace

namespace UnstoredGuiEvents {

S_Unstored Find(int records, const std::function<bool(int k, CDataEvent& event)>& readRecord,
                const CDataVectorBuffer& storedEvents, const StoredGuiEventPlaces::S_Steps& steps)
{
    S_Unstored unstored;
    std::vector<std::string> newestFirst;
    for (int k = records - 1; k >= 0; --k) {
        CDataEvent record;
        if (!readRecord(k, record))
            continue;
        if (HoldsTheEventOf(record, storedEvents, steps))
            break;
        ++unstored.count;
        const CDataEventContent& content = record.Content();
        newestFirst.push_back(content.description.empty() ? content.symbol : content.description);
        // The first of the file's order are named: the newest found last.
        if (newestFirst.size() > S_Unstored::kNamedAtMost)
            newestFirst.erase(newestFirst.begin());
    }
    unstored.named.assign(newestFirst.rbegin(), newestFirst.rend());
    return unstored;
}

}  // namespace UnstoredGuiEvents
