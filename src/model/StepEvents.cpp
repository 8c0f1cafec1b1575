#include "StepEvents.h"

#include "DataEvent.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"

#include <algorithm>
#include <vector>

namespace {

// The position a stored measurement gives the event among its step's events, -1 without one.
int StoredPositionOf(const CDataVectorBuffer& events, int index)
{
    const auto* event = dynamic_cast<const CDataEvent*>(events.Get(index));
    return event != nullptr && event->HasContent() ? event->Content().storedPosition : -1;
}

// Moves each event with a stored position there, the others keeping their order around them.
void PutAtStoredPositions(const CDataVectorBuffer& events, std::vector<int>& placed)
{
    std::vector<std::pair<int, int>> positioned;
    std::vector<int> others;
    for (const int index : placed) {
        const int position = StoredPositionOf(events, index);
        if (position >= 0)
            positioned.emplace_back(position, index);
        else
            others.push_back(index);
    }
    if (positioned.empty())
        return;
    std::stable_sort(positioned.begin(), positioned.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [position, index] : positioned)
        others.insert(others.begin() + std::min(static_cast<std::size_t>(position), others.size()), index);
    placed.swap(others);
}

// Appends the events the step's full list could not take, oldest first. Events are placed in the order of their
// indices: each of them came after the list's last entry, carries the step as its sample index and names the one
// placed on the step before it; the step names the newest. Following them back costs what they are, however many
// events of other steps were placed between them. The walk ends where an event is no longer held.
void AddThoseBeyondTheList(const CDataVector& step, const CDataVectorBuffer& events, std::vector<int>& placed)
{
    const int lastListed = step.GetIndex(step.GetIndexCount() - 1);
    std::vector<int> newestFirst;
    for (int index = step.GetLastBeyondList(); index > lastListed;) {
        const auto* event = dynamic_cast<const CDataEvent*>(events.Get(index));
        if (event == nullptr || !event->HasContent() || event->Content().sampleIndex != step.GetAbsIndex())
            break;
        newestFirst.push_back(index);
        // Strictly back: a record copied in with any bytes never makes the walk go round.
        index = std::min(event->Content().previousOnStep, index - 1);
    }
    placed.insert(placed.end(), newestFirst.rbegin(), newestFirst.rend());
}

}  // namespace

namespace StepEvents {

void ForEach(const CDataVector& step, const CDataVectorBuffer& events, const std::function<void(int index)>& visit)
{
    const int listed = step.GetIndexCount();
    if (listed == 0)
        return;
    std::vector<int> placed;
    placed.reserve(static_cast<std::size_t>(listed));
    for (int position = 0; position < listed; ++position)
        placed.push_back(step.GetIndex(position));
    if (listed == step.GetIndexCapacity())
        AddThoseBeyondTheList(step, events, placed);
    PutAtStoredPositions(events, placed);
    for (const int index : placed)
        visit(index);
}

int PreviousBeyondTheList(const CDataVector& step)
{
    const int listed = step.GetIndexCount();
    if (listed < step.GetIndexCapacity())
        return -1;
    return std::max(step.GetIndex(listed - 1), step.GetLastBeyondList());
}

void Attach(CDataVector& step, int index)
{
    if (step.AddIndex(index) < 0)
        step.SetLastBeyondList(index);
}

}  // namespace StepEvents
