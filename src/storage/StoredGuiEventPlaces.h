// The place at which the run stored each of its GUI events, for a replay to place the event there again (the step
// the event processor placed it on, and its Distance), whatever its location says and wherever the events before
// it stand. A record of the GUI's event file names its event's place: the step with its domain, as the event
// processor writes them. A record written before its event was placed (earlier versions wrote such records:
// Location 0, SampleIndex 0 without its domain, the Distance of the moment it was sent; this one writes each event
// so at once and its place over it once placed, so that a core killed before leaves such records) names none, and
// the event takes the place at which the run's events.xml stores it: the entry of the same text apart from the
// place, the first of that text that no record before it took (a record naming its place takes the entry of its
// own step first). An event the run's events.xml does not hold stands at the Distance at which it was sent; the
// replay tells the operator which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CDataEvent;
class CDataVectorBuffer;
class CEventFactory;

namespace StoredGuiEventPlaces {

// Hands the stored GUI events to visit one after the other, in the order of their file; each walk starts again at
// the first. What visit changes in an event need not last.
using Walk = std::function<void(const std::function<void(CDataEvent& event)>& visit)>;

// The walk of the events a ring holds, from index 0 (or its oldest) up.
Walk WalkRing(CDataVectorBuffer& events);

// A place events.xml gives an event.
struct S_Place {
    int64_t step = -1;
    double distance = 0.0;
    std::string distanceSymbol;
};

// An event placed at the Distance at which it was sent, as the operator is told of it.
struct S_SentEvent {
    std::string name;
    double distance = 0.0;
};

class CPlaces {
public:
    // The events named one by one where several stand at their sending Distance.
    static constexpr std::size_t kSentNamedAtMost = 10;

    // Walks the events (three times at the most) to find the places of those whose records name none.
    // readEventsFile gives the run's events.xml, raising as DataFile::ReadWhole does (a missing file gives no place,
    // a read that fails is raised); it is read only where a record names no place.
    void Find(const Walk& walk, const std::function<std::string()>& readEventsFile, CEventFactory& factory);
    // Marks the n-th event of the walk (from 0) with its place: the step its record names, else the place events.xml
    // gives it, else its Distance as the place it stands at.
    void Mark(CDataEvent& event, int n) const;

    // How many of the walked events stand at their sending Distance, and the first kSentNamedAtMost of them.
    int GetSentCount() const { return m_sentCount; }
    const std::vector<S_SentEvent>& GetSent() const { return m_sent; }

private:
    std::map<int, S_Place> m_fromEventsXml;
    std::vector<S_SentEvent> m_sent;
    int m_sentCount = 0;
};

}  // namespace StoredGuiEventPlaces
