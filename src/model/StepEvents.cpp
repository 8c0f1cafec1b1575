#include "StepEvents.h"

#include "DataEvent.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"

#include <algorithm>

namespace StepEvents {

void ForEach(const CDataVector& step, const CDataVectorBuffer& events, const std::function<void(int index)>& visit)
{
    const int listed = step.GetIndexCount();
    for (int position = 0; position < listed; ++position)
        visit(step.GetIndex(position));
    if (listed == 0 || listed < step.GetIndexCapacity())
        return;
    // Events are placed in the order of their indices: those the full list could not take come after its
    // last entry, and carry the step as their sample index.
    const int first = std::max(step.GetIndex(listed - 1) + 1, events.GetFirst());
    for (int index = first; index >= 0 && index <= events.GetLast(); ++index) {
        const auto* event = dynamic_cast<const CDataEvent*>(events.Get(index));
        if (event != nullptr && event->Content().sampleIndex == step.GetAbsIndex())
            visit(index);
    }
}

}  // namespace StepEvents
