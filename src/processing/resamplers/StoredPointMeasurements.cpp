/*
 * Picks the point measurements out of a stored event list and queues them until their step is
 * replayed. Read refills the queue; InsertUpTo and InsertAll then move events from its front into
 * the event buffer, so each is inserted at most once per Read.
 */
#include "StoredPointMeasurements.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/EventFactory.h"

#include <Poco/Format.h>

#include <cstring>
#include <limits>

namespace {

const char* const kPointMeasurementSymbol = "PointMeasurement";

}  // namespace

CStoredPointMeasurements::CStoredPointMeasurements() = default;
// Defined here because the header only forward-declares CDataEvent, and deleting the queued events
// needs the complete type.
CStoredPointMeasurements::~CStoredPointMeasurements() = default;

std::vector<std::string> CStoredPointMeasurements::Read(const EventsFileReader::Result& stored, CEventFactory& factory)
{
    Clear();
    std::vector<std::string> unread;
    SeparateEvents::Numbering numbering(stored.unread);
    // The events of one step follow each other; the text of their SampleIndex tells where a step's begin.
    std::string step;
    int positionOnStep = 0;
    for (pugi::xml_node element = stored.eventList.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;  // the blanks between the events
        // Numbered before the symbol is tested, so that events of other kinds count too.
        const int position = numbering.Next();
        const char* const elementStep = element.child_value("SampleIndex");
        // Counts events of every symbol: steps 40, 40, 41 give positions 0, 1, 0.
        positionOnStep = step == elementStep ? positionOnStep + 1 : 0;
        step = elementStep;
        if (std::strcmp(element.child_value("Symbol"), kPointMeasurementSymbol) != 0)
            continue;
        auto event = std::make_unique<CDataEvent>();
        try {
            if (factory.ParseEvent(event.get(), element)) {
                event->Content().storedPosition = positionOnStep;
                m_waiting.push_back(std::move(event));
            }
        } catch (const Poco::Exception& e) {
            unread.push_back(Poco::format("event %d of events.xml: %s", position, e.displayText()));
        }
    }
    return unread;
}

void CStoredPointMeasurements::InsertUpTo(int64_t step, CDataVectorBuffer& buffer)
{
    // Only the front is tested, so an event with a later step holds back those queued behind it.
    while (!m_waiting.empty() && m_waiting.front()->Content().sampleIndex <= step)
        InsertFront(buffer);
}

void CStoredPointMeasurements::InsertAll(CDataVectorBuffer& buffer)
{
    InsertUpTo(std::numeric_limits<int64_t>::max(), buffer);
}

void CStoredPointMeasurements::Clear()
{
    m_waiting.clear();
}

void CStoredPointMeasurements::InsertFront(CDataVectorBuffer& buffer)
{
    // The event leaves the queue before a slot is sought; the slot receives a copy, and this one
    // is freed on return or throw.
    const std::unique_ptr<CDataEvent> event = std::move(m_waiting.front());
    m_waiting.pop_front();
    const int index = buffer.Reserve();
    auto* slot = dynamic_cast<CDataEvent*>(buffer.Get(index));
    if (slot == nullptr) {
        // A slot that was reserved but holds no CDataEvent is cancelled before the throw, so that
        // the reservation does not stay open.
        if (index >= 0)
            buffer.Cancel(index);
        throw ZavLoaderException("StoredPointMeasurements - Insert - the event buffer takes no further event!");
    }
    slot->CopyFrom(event.get());
    buffer.Commit(index);
}
