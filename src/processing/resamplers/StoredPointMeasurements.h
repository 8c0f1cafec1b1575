// The point measurements that a stored events.xml holds, kept for a replay of the measurement: the replay
// makes every other event again (from the GUI's event channel and the chain's modules), but a point
// measurement was taken from the live devices at the operator's request, and nothing of a replay can take it
// again. Each is handed to the replay's event buffer when the replay reaches its step, with its stored
// distance and results, so that the event processor places it where it was placed, and with its position among
// the events stored on its step, where whoever reads the step's events finds it (the run made it when its window
// was complete, after or before the events around it, while the replay makes it at its step's start).
#pragma once

#include "storage/fields/EventsFileReader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CDataEvent;
class CDataVectorBuffer;
class CEventFactory;

class CStoredPointMeasurements {
public:
    CStoredPointMeasurements();
    ~CStoredPointMeasurements();

    // Keeps the point measurements of the event list read, in stored order, in place of any kept before.
    // Returns the reasons of those the factory cannot read, each named by its number in the file; they are
    // not kept.
    std::vector<std::string> Read(const EventsFileReader::Result& stored, CEventFactory& factory);
    // Inserts every kept event whose step is at most the given one into the buffer, in stored order.
    void InsertUpTo(int64_t step, CDataVectorBuffer& buffer);
    // Inserts every kept event still waiting (the replay has no further step).
    void InsertAll(CDataVectorBuffer& buffer);
    void Clear();

private:
    void InsertFront(CDataVectorBuffer& buffer);

    std::deque<std::unique_ptr<CDataEvent>> m_waiting;
};
