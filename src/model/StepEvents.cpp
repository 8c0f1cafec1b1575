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
    if (listed == step.GetIndexCapacity()) {
        // Events are placed in the order of their indices: those the full list could not take come after its
        // last entry, and carry the step as their sample index.
        const int first = std::max(step.GetIndex(listed - 1) + 1, events.GetFirst());
        for (int index = first; index >= 0 && index <= events.GetLast(); ++index) {
            const auto* event = dynamic_cast<const CDataEvent*>(events.Get(index));
            if (event != nullptr && event->Content().sampleIndex == step.GetAbsIndex())
                placed.push_back(index);
        }
    }
    PutAtStoredPositions(events, placed);
    for (const int index : placed)
        visit(index);
}

}  // namespace StepEvents
