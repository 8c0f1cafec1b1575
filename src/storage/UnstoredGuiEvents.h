// The GUI's events that a measurement's events.xml lacks, as a core killed before it stored them there leaves them:
// every event the core accepts is in the GUI's event file at once, and in events.xml only once its step is stored.
// A replay (/proc) gives them back from the GUI's event file; an open, which serves events.xml, tells of them.
//
// The GUI's event file holds the events in the order the core accepted them, the event processor places them in that
// order, and the run stores them in events.xml step after step: those events.xml lacks are the file's last. They are
// counted from the file's last record back to the first whose event events.xml holds, so that the open of a
// measurement whose run stored every event reads one record.
#pragma once

#include "StoredGuiEventPlaces.h"

#include <functional>
#include <string>
#include <vector>

class CDataEvent;
class CDataVectorBuffer;

namespace UnstoredGuiEvents {

// The events counted, and the names (description, else symbol) of the first few of them in the file's order.
struct S_Unstored {
    static constexpr std::size_t kNamedAtMost = 10;

    int count = 0;
    std::vector<std::string> named;
};

// readRecord(k, event) reads record k (from 0) of the GUI's event file into the event, false where it cannot be read
// (such a record is passed over). storedEvents: the events the open read from events.xml, in its order (by step);
// steps: the measurement's (a replay stores an event beyond its last step on the last).
S_Unstored Find(int records, const std::function<bool(int k, CDataEvent& event)>& readRecord,
                const CDataVectorBuffer& storedEvents, const StoredGuiEventPlaces::S_Steps& steps);

}  // namespace UnstoredGuiEvents
