// The GUI's events that a measurement's events.xml lacks, as a core killed before it stored them there leaves them:
// every event the core accepts is in the GUI's event file at once, and in events.xml only once its step is stored.
// A replay (/proc) gives them back from the GUI's event file; an open, which serves events.xml, tells of them.
//
// The run stores its events step after step, and an event waits for its place: one that names its location ahead
// of the trolley holds every later one back, and then stands on a later step than they do. So events.xml may lack
// an event anywhere in the GUI's event file's order. Each record is matched to the event events.xml stores of it,
// one to one, as a replay takes them (CEventsXmlTwins): the records without one are those events.xml lacks.
#pragma once

#include "EventsXmlTwins.h"
#include "StoredGuiEventPlaces.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDataEvent;

namespace UnstoredGuiEvents {

// The events counted, and the names (description, else symbol) of the first few of them in the file's order.
struct S_Unstored {
    static constexpr std::size_t kNamedAtMost = 10;

    int count = 0;
    std::vector<std::string> named;
};

// Every record of the GUI's event file first, in its order, then every event events.xml stores, in its order.
class CFinder {
public:
    // steps: the measurement's (a replay stores an event beyond its last step on the last).
    explicit CFinder(const StoredGuiEventPlaces::S_Steps& steps) : m_steps(steps) {}

    // The next record of the GUI's event file that can be read.
    void AddRecord(const CDataEvent& record);
    // The next event of events.xml; one of a text no record holds is no record's twin and is passed over.
    void AddStored(const CDataEvent& stored);
    // The records of whose events events.xml holds none; once, after every record and stored event.
    S_Unstored Find();

private:
    struct S_Record {
        // As the twins keep it: each text is kept once.
        const std::string* text;
        int64_t twinStep;
        std::string name;
    };

    // Whether a twin is left for the record: it takes it.
    bool TakesATwin(const S_Record& record);

    StoredGuiEventPlaces::S_Steps m_steps;
    std::vector<S_Record> m_records;
    StoredGuiEventPlaces::CEventsXmlTwins m_twins;
};

}  // namespace UnstoredGuiEvents
