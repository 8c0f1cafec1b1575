// The place at which the run stored each of its GUI events, for a replay to place the event there again (the step
// the event processor placed it on, and its Distance), whatever its location says and wherever the events before
// it stand. A record of the GUI's event file names its event's place: the step with its domain, as the event
// processor writes them. A record written before its event was placed (earlier versions wrote such records:
// Location 0, SampleIndex 0 without its domain, the Distance of the moment it was sent) names none, and the event
// takes the place at which the run's events.xml stores it: the entry of the same text apart from the place, the
// first of that text that no record before it took (a record naming its place takes the entry of its own step
// first). An event the run's events.xml does not hold is replayed as its record reads.
#pragma once

#include <functional>
#include <string>

class CDataVectorBuffer;
class CEventFactory;

namespace StoredGuiEventPlaces {

// Marks each event of the buffer with its stored step. readEventsFile gives the run's events.xml, raising as
// DataFile::ReadWhole does (a missing file leaves the events without a place as they read, a read that fails is
// raised); it is read only where a record names no place.
void Mark(CDataVectorBuffer& events, const std::function<std::string()>& readEventsFile, CEventFactory& factory);

}  // namespace StoredGuiEventPlaces
