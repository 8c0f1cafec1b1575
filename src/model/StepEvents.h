// The events placed on one step: those the step's event list names and, once that list is full (it has
// room for ten), the later events of the event buffer placed on the same step. Whoever reads the events of
// a step reads them here, so that an event placed on a crowded step is never passed over.
#pragma once

#include <functional>

class CDataVector;
class CDataVectorBuffer;

namespace StepEvents {

// Calls visit with the index of every event of the buffer placed on the step, in the order of placement; an event
// that carries its position among its step's events in a stored measurement (a replayed point measurement) is
// visited at that position.
void ForEach(const CDataVector& step, const CDataVectorBuffer& events, const std::function<void(int index)>& visit);

}  // namespace StepEvents
