/*
 * Keeps events in a vector, oldest first, hands them to a ring buffer and can copy them back out
 * of it. Add appends at the tail, MoveInto drains from the head, and TakeBack puts the ring's
 * events in front again, so the order of acceptance survives the round trip. Only TakeBack
 * enforces the capacity; Add leaves that to its caller. No method takes a lock itself.
 */
#include "WaitingEvents.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"

#include <algorithm>
#include <iterator>

CWaitingEvents::CWaitingEvents(int capacity) : m_capacity(capacity) {}

// Defaulted here because destroying the unique_ptrs needs the complete CDataEvent, which the
// header only declares.
CWaitingEvents::~CWaitingEvents() = default;

void CWaitingEvents::Add(std::unique_ptr<CDataEvent> event)
{
    m_events.push_back(std::move(event));
}

void CWaitingEvents::MoveInto(CDataVectorBuffer& buffer)
{
    std::size_t moved = 0;
    try {
        for (; moved < m_events.size(); ++moved) {
            const int index = buffer.Reserve();
            auto* record = dynamic_cast<CDataEvent*>(buffer.Get(index));
            // The cast gives null for a missing record and for one of another type. A slot that
            // was reserved is cancelled before the throw, so it does not stay reserved.
            if (record == nullptr) {
                if (index >= 0)
                    buffer.Cancel(index);
                throw ZavRuntimeException("TVKDataModel::StartRunDistance - the GUI event buffer takes no more "
                                          "of the events that waited for the run");
            }
            record->CopyFrom(m_events[moved].get());
            // Set after the copy, so that these values stand whatever the copy brought along, and
            // before Commit.
            record->SetAbsIndex(index);
            // It stands at the run's first step: the card sample noted when it was sent, if any, was one of the run
            // before.
            record->Content().distanceValue = 0.0;
            record->Content().cardSample = -1;
            record->Content().placedAtItsDistance = false;
            buffer.Commit(index);
        }
    } catch (...) {
        // Counts committed events only: if the third of five fails, moved is 2, those two go and
        // three keep waiting. A later call therefore commits none twice.
        m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(moved));
        throw;
    }
    m_events.clear();
}

std::vector<std::unique_ptr<CDataEvent>> CWaitingEvents::TakeBack(const CDataVectorBuffer& buffer, int from)
{
    std::vector<std::unique_ptr<CDataEvent>> taken;
    const int last = buffer.GetLast();
    // Starts at the oldest record still held when the ring has moved past from. A negative start
    // ends the loop at once.
    for (int index = std::max(from, buffer.GetFirst()); index >= 0 && index <= last; ++index) {
        const auto* event = dynamic_cast<const CDataEvent*>(buffer.Get(index));
        if (event == nullptr)
            continue;
        auto copy = std::make_unique<CDataEvent>();
        copy->CopyFrom(event);
        taken.push_back(std::move(copy));
    }
    m_events.insert(m_events.begin(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    // The next run's start moves every waiting event into a ring of the capacity's size: more would push the
    // oldest out of it unseen.
    std::vector<std::unique_ptr<CDataEvent>> dropped;
    // The newest stand at the tail, so the cut falls on them: with a capacity of 5, four taken
    // back and three waiting make seven, and the last two are returned.
    if (GetCount() > m_capacity) {
        const auto firstDropped = m_events.begin() + static_cast<std::ptrdiff_t>(m_capacity);
        dropped.assign(std::make_move_iterator(firstDropped), std::make_move_iterator(m_events.end()));
        m_events.erase(firstDropped, m_events.end());
    }
    return dropped;
}

std::vector<std::unique_ptr<CDataEvent>> CWaitingEvents::TakeAll()
{
    std::vector<std::unique_ptr<CDataEvent>> all;
    all.swap(m_events);
    return all;
}
