// The events placed on one step: those the step's event list names and, once that list is full (it has
// room for ten), those placed on it after, which the step and each other name (CDataVector::GetLastBeyondList,
// CDataEventContent::previousOnStep). Whoever reads the events of a step reads them here, so that an event placed
// on a crowded step is never passed over.
#pragma once

#include <functional>

class CDataVector;
class CDataVectorBuffer;

namespace StepEvents {

// Calls visit with the index of every event of the buffer placed on the step, in the order of placement; an event
// that carries its position among its step's events in a stored measurement (a replayed point measurement) is
// visited at that position.
void ForEach(const CDataVector& step, const CDataVectorBuffer& events, const std::function<void(int index)>& visit);

// Where an event placed on the step now stands after: the newest event beyond the step's full list (the list's last
// for the first of them), which the placed event keeps as its previousOnStep; -1 while the list has room.
int PreviousBeyondTheList(const CDataVector& step);
// Puts the event of that index on the step: into its list, or where the list is full, as the newest beyond it.
void Attach(CDataVector& step, int index);

}  // namespace StepEvents
