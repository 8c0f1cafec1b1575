// The place at which the run stored each of its GUI events, for a replay to place the event there again (the step
// the event processor placed it on, and its Distance), whatever its location says and wherever the events before
// it stand. A record of the GUI's event file names its event's place: the step with its domain, as the event
// processor writes them (the last step the replay makes where the stored measurement ends before it: its core was
// killed before it wrote that step). A record written before its event was placed (earlier versions wrote such records:
// Location 0, SampleIndex 0 without its domain, the Distance of the moment it was sent; this one writes each event
// so at once and its place over it once placed, so that a core killed before leaves such records) names none, and
// the event takes the place at which the run's events.xml stores it: the entry of the same text apart from the
// place, the first of that text that no record before it took (a record naming its place takes the entry of its
// own step first; see CEventsXmlTwins). An event the run's events.xml does not hold stands at the Distance its record holds (where the
// trolley was when it was sent; earlier versions wrote where the data thread stood then), or on the last step where
// the stored measurement ends before that Distance (its core was killed before it wrote the steps it had made); the
// replay tells the operator which stand where.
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
struct CDataEventContent;

namespace StoredGuiEventPlaces {

// Whether the record names its event's place: the event processor names the step's domain with the step, and a
// record without it was written before its event was placed.
bool NamesItsPlace(const CDataEventContent& content);
// The event's name as the operator is told it: its description, else its symbol.
std::string NameOf(const CDataEventContent& content);
// The event's text without its place: the same for a record written before its event was placed and for the entry
// events.xml stores once it was.
std::string TextWithoutPlace(const CDataEvent& event);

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

// An event placed by the Distance its record holds, or on the last step in place of the one it names, as the
// operator is told of it.
struct S_SentEvent {
    std::string name;
    double distance = 0.0;
    // The step its record names; -1 for a record that names none.
    int64_t step = -1;
};

// Events the operator is told of as placed so: how many, and the first CPlaces::kSentNamedAtMost of them.
struct S_SentEvents {
    int count = 0;
    std::vector<S_SentEvent> named;

    void Add(const S_SentEvent& event);
};

// The steps of the stored measurement, as a replay makes them again: count steps of length metres (see
// EquidistantSteps). A count or length of 0: steps not known, which hold every Distance.
struct S_Steps {
    int64_t count = 0;
    double length = 0.0;

    // Whether the steps end before the Distance: it lies beyond the last step, on which the replay places its event.
    bool EndBefore(double distance) const;
    // The step on which the replay stores an event of that step: the last where the steps end before it.
    int64_t Clamp(int64_t step) const { return count > 0 && step > count - 1 ? count - 1 : step; }
    // The Distance at which the last step starts.
    double LastStepDistance() const { return static_cast<double>(count - 1) * length; }
};

class CPlaces {
public:
    // The events named one by one where several stand at their sending Distance.
    static constexpr std::size_t kSentNamedAtMost = 10;

    // Walks the events (three times at the most) to find the places of those whose records name none.
    // readEventsFile gives the run's events.xml, raising as DataFile::ReadWhole does (a missing file gives no place,
    // a read that fails is raised); it is read only where a record names no place. steps: those the replay makes.
    void Find(const Walk& walk, const std::function<std::string()>& readEventsFile, CEventFactory& factory,
              const S_Steps& steps);
    // Marks the n-th event of the walk (from 0) with its place: the step its record names (the last where the steps
    // end before it), else the place events.xml gives it, else its Distance as the place it stands at.
    void Mark(CDataEvent& event, int n) const;

    // The walked events that stand at the Distance their records hold, inside the steps.
    const S_SentEvents& GetAtTheirDistance() const { return m_atTheirDistance; }
    // The walked events whose records hold a Distance beyond the last step: they stand on it.
    const S_SentEvents& GetBeyondTheSteps() const { return m_beyondTheSteps; }
    // The walked events whose records name a step beyond the last one (their core was killed before it stored that
    // step): they stand on the last step, with their Distances.
    const S_SentEvents& GetOnStepsNotStored() const { return m_onStepsNotStored; }

private:
    std::map<int, S_Place> m_fromEventsXml;
    S_Steps m_steps;
    S_SentEvents m_atTheirDistance;
    S_SentEvents m_beyondTheSteps;
    S_SentEvents m_onStepsNotStored;
};

}  // namespace StoredGuiEventPlaces
