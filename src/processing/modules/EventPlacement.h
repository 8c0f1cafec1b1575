// Where an event stands on the track, as the event processor writes it into the event: its distance (for an
// event that has none yet) under the distance signal's name, its location under the location signal's name
// and domain, and the sample index of its record under that domain. What the event keeps of its place grows
// its stored form (the Event element), and an event channel keeps each event in one record of a fixed
// size: LongestGrowth tells how much room an event's record must leave for its place.
#pragma once

#include <cstdint>
#include <string>

class CDataEvent;
struct CDataEventContent;

namespace EventPlacement {

// The names an event is placed under.
struct S_Names {
    std::string distanceSignal;
    std::string locationSignal;
    std::string locationGroup;  // the location signal's domain
};

// Writes the place into the event's fields; km is in metres, converted to the event's location unit.
void Place(CDataEventContent& content, const S_Names& names, double distance, double km, int64_t sampleIndex);

// The most placing can add to the event's stored form under these names: its distance, location and
// sample index at their longest texts. 0 when placing cannot make it longer.
int LongestGrowth(const CDataEvent& event, const S_Names& names);

}  // namespace EventPlacement
