#include "WaitingEvents.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"

CWaitingEvents::CWaitingEvents(int capacity) : m_capacity(capacity) {}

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
            if (record == nullptr) {
                if (index >= 0)
                    buffer.Cancel(index);
                throw ZavRuntimeException("TVKDataModel::StartRunDistance - the GUI event buffer takes no more "
                                          "of the events that waited for the run");
            }
            record->CopyFrom(m_events[moved].get());
            record->SetAbsIndex(index);
            record->Content().distanceValue = 0.0;
            buffer.Commit(index);
        }
    } catch (...) {
        m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(moved));
        throw;
    }
    m_events.clear();
}
