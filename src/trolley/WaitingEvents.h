// The operator's events accepted while no measurement runs. They wait here for the next run, which takes
// them in at its start: the GUI event buffer would not keep them, since opening a stored measurement loads
// that measurement's own events into it and closing one empties it. The model's insertion lock guards them.
#pragma once

#include <memory>
#include <vector>

class CDataEvent;
class CDataVectorBuffer;

class CWaitingEvents {
public:
    // At most capacity events wait, as many as the GUI event buffer holds.
    explicit CWaitingEvents(int capacity);
    ~CWaitingEvents();
    CWaitingEvents(const CWaitingEvents&) = delete;
    CWaitingEvents& operator=(const CWaitingEvents&) = delete;

    bool IsFull() const { return static_cast<int>(m_events.size()) >= m_capacity; }
    int GetCount() const { return static_cast<int>(m_events.size()); }
    void Add(std::unique_ptr<CDataEvent> event);
    // Commits every waiting event into the buffer, in the order they were accepted, each at the start of the
    // run (distance 0); none waits afterwards. Throws when the buffer takes one no more; the events it did not
    // take go on waiting.
    void MoveInto(CDataVectorBuffer& buffer);
    // Puts copies of the buffer's events from the index on back ahead of those waiting, which were accepted
    // after them. Returns the newest events that no longer fit, which wait no more.
    std::vector<std::unique_ptr<CDataEvent>> TakeBack(const CDataVectorBuffer& buffer, int from);
    // Empties the list; returns what waited, in the order it was accepted.
    std::vector<std::unique_ptr<CDataEvent>> TakeAll();

private:
    int m_capacity;
    std::vector<std::unique_ptr<CDataEvent>> m_events;
};
