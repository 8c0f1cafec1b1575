/*
 * Passes the events of a shared buffer to an XML field and a binary field, either of which may be
 * absent, and opens no file itself. Init and SetEventBuffer come before Save, which does nothing
 * without a buffer. In whole-buffer mode Save first rewrites the binary records of events placed
 * meanwhile, then writes the events after m_lastSavedEventIndex. The queue m_writtenUnplaced links
 * the two steps: an event in it is not yet counted stored, and leaves it once placed.
 */
#include "SaverSignalEvent.h"

#include "SaverEvent.h"
#include "SaverEventBin.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"
#include "model/CardSamplePositions.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"
#include "model/Signal.h"
#include "model/StepEvents.h"
#include "storage/Saver.h"

#include <exception>
#include <limits>

CSaverSignalEvent::CSaverSignalEvent() = default;

CSaverSignalEvent::~CSaverSignalEvent()
{
    FinishQuietly();
    CSaverSignalEvent::Reset();
}

void CSaverSignalEvent::Init(CSaver* saver, CSignal* signal, bool binary, bool xml, bool perRecordMode,
                             const std::string& groupName)
{
    CSaverField::Init(saver, signal);
    m_groupName = groupName;
    MakeFileName();
    m_binary = binary;
    m_xml = xml;
    m_perRecordMode = perRecordMode;
    m_xmlField.reset();
    m_binaryField.reset();
    if (xml) {
        m_xmlField = std::make_unique<CSaverEvent>();
        m_xmlField->Init(saver, signal);
    }
    // A signal without a channel gets no binary field, and its events are then written once, since
    // only binary records can be rewritten.
    if (binary && signal->GetChannel() != nullptr) {
        m_binaryField = std::make_unique<CSaverEventBin>();
        m_binaryField->Init(signal, saver, groupName);
    }
    // Makes the first whole-buffer Save start at event 0.
    m_lastSavedEventIndex = -1;
    m_writtenUnplaced.clear();
}

void CSaverSignalEvent::Reset()
{
    CSaverField::Reset();
    m_writtenUnplaced.clear();
    m_xml = m_binary = m_perRecordMode = true;
    m_groupName.clear();
    m_xmlField.reset();
    m_binaryField.reset();
}

void CSaverSignalEvent::SetEventBuffer(CDataVectorBuffer* eventBuffer)
{
    if (eventBuffer == nullptr)
        throw ZavSaverException("SaverSignalEvent::SetEventBuffer - incorrect inicialization!");
    m_eventBuffer = eventBuffer;
    m_eventInfo = eventBuffer->GetInfo();
}

void CSaverSignalEvent::SaveEvent(int eventIndex)
{
    // Counted before it is written: an event the file refuses is done with as well.
    m_eventBuffer->CountStored();
    WriteEvent(eventIndex);
}

void CSaverSignalEvent::WriteEvent(int eventIndex)
{
    WriteRecord(m_eventBuffer->Get(eventIndex));
}

void CSaverSignalEvent::WriteUnplacedEvent(int eventIndex)
{
    const auto* event = dynamic_cast<const CDataEvent*>(m_eventBuffer->Get(eventIndex));
    double metres = 0.0;
    // An event the buffer no longer holds also gives null here, and WriteRecord then skips it.
    if (event == nullptr || !SendingPlace(*event, metres)) {
        WriteEvent(eventIndex);
        return;
    }
    // The event keeps the distance it came with until it is placed; only its record on disk stands at its place.
    CDataEvent placedAtSending;
    placedAtSending.CopyFrom(event);
    placedAtSending.Content().distanceValue = metres;
    WriteRecord(&placedAtSending);
}

bool CSaverSignalEvent::SendingPlace(const CDataEvent& event, double& metres) const
{
    const CDataModel* model = m_owner != nullptr ? m_owner->GetDataModel() : nullptr;
    const int64_t sample = event.Content().cardSample;
    // The range is checked before the cast, which would otherwise change a sample such as
    // 3000000000 that does not fit an int. The caller may read metres only when the result is
    // true.
    return model != nullptr && sample >= 0 && sample <= std::numeric_limits<int>::max() &&
           model->CardSamplePositions().WhereTheTrolleyWas(static_cast<int>(sample), metres);
}

void CSaverSignalEvent::WriteRecord(CDataVector* event)
{
    if (event == nullptr)
        return;
    if (m_xmlField)
        m_xmlField->Save(event, m_eventInfo);
    if (m_binaryField)
        m_binaryField->Save(event, m_eventInfo);
}

void CSaverSignalEvent::Save(CDataVector* record, CDataVectorInfo* layout)
{
    (void)layout;
    if (m_eventBuffer == nullptr)
        return;
    if (m_perRecordMode) {
        if (record == nullptr)
            return;
        StepEvents::ForEach(*record, *m_eventBuffer, [this](int index) { SaveEvent(index); });
        return;
    }
    // Runs before the saved index moves, so if a rewrite raises, the new events stay unsaved and
    // are taken up by the next call.
    RewritePlacedEvents();
    // Read once: with event 4 saved last and 7 the newest, this call writes 5, 6 and 7, and events
    // arriving meanwhile wait for the next one.
    const int last = m_eventBuffer->GetLast();
    for (int i = m_lastSavedEventIndex + 1; i <= last; ++i) {
        // Counted before it is written: an event the file refuses must not block every later one.
        m_lastSavedEventIndex = i;
        SaveNewEvent(i);
    }
}

void CSaverSignalEvent::SaveNewEvent(int eventIndex)
{
    // If event 11 is the newest placed, 11 is written for good here, while 12 goes on to be
    // written provisionally and queued.
    if (!m_rewritesOncePlaced || !m_binaryField || eventIndex <= NewestPlaced()) {
        SaveEvent(eventIndex);
        return;
    }
    // Written now, so that a crash keeps it; stored once its record holds its place: the ring keeps it until then.
    const int64_t record = m_binaryField->GetRecordCount();
    try {
        WriteUnplacedEvent(eventIndex);
    } catch (...) {
        // An event the file refuses is done with.
        m_eventBuffer->CountStored();
        throw;
    }
    // An unchanged count means no binary record was appended, so nothing is left to rewrite and
    // the event is counted at once.
    if (m_binaryField->GetRecordCount() > record)
        m_writtenUnplaced.push_back({eventIndex, record});
    else
        m_eventBuffer->CountStored();
}

void CSaverSignalEvent::RewritePlacedEvents()
{
    const int placed = NewestPlaced();
    // Indices rise along the queue, so the first event not yet placed ends the search.
    while (!m_writtenUnplaced.empty() && m_writtenUnplaced.front().eventIndex <= placed) {
        const S_WrittenUnplaced written = m_writtenUnplaced.front();
        // Taken off before the rewrite, so an event whose rewrite raises is not tried again.
        m_writtenUnplaced.pop_front();
        // Counted before it is written again, as a new event is.
        m_eventBuffer->CountStored();
        // An event the buffer no longer holds keeps its provisional record. The binary field
        // exists here, because events are queued only with one and Init and Reset clear the queue
        // along with it.
        if (const CDataVector* event = m_eventBuffer->Get(written.eventIndex))
            m_binaryField->Rewrite(written.record, event);
    }
}

int CSaverSignalEvent::NewestPlaced() const
{
    // A buffer whose state keeps no handled range is no event processor's input: nothing places its events.
    const CDataVectorBufferState* placed = m_eventBuffer->GetState();
    // The largest int makes each index compare as placed, so new events are written once and a
    // waiting queue is emptied.
    if (placed == nullptr || placed->GetCount() == 0)
        return std::numeric_limits<int>::max();
    return placed->GetMaxTo();
}

void CSaverSignalEvent::Finish()
{
    CSaverField::Finish();
    // Absent fields are passed as null, which FinishEach skips. Events still queued keep their
    // provisional records.
    FinishEach({m_xmlField.get(), m_binaryField.get()});
}

void CSaverSignalEvent::Flush()
{
    if (m_xmlField)
        m_xmlField->Flush();
    if (m_binaryField)
        m_binaryField->Flush();
}

bool CSaverSignalEvent::HasFailedWrite() const
{
    return (m_xmlField && m_xmlField->HasFailedWrite()) || (m_binaryField && m_binaryField->HasFailedWrite());
}

void CSaverSignalEvent::MarkWhole()
{
    if (m_xmlField)
        m_xmlField->MarkWhole();
    if (m_binaryField)
        m_binaryField->MarkWhole();
}

void CSaverSignalEvent::CutToWhole()
{
    // The binary records are cut also when events.xml could not be.
    std::exception_ptr failure;
    try {
        if (m_xmlField)
            m_xmlField->CutToWhole();
    } catch (const Poco::Exception&) {
        // Held back until the binary field has had its turn; if that one raises too, its exception
        // is the one that leaves.
        failure = std::current_exception();
    }
    if (m_binaryField)
        m_binaryField->CutToWhole();
    if (failure)
        std::rethrow_exception(failure);
}

void CSaverSignalEvent::CreateFile()
{
    if (m_xmlField)
        m_xmlField->CreateFile();
    if (m_binaryField)
        m_binaryField->CreateFile();
}

void CSaverSignalEvent::SetSaveMask(int32_t word)
{
    // This field's own archive code stays 0; what is written depends on the inner fields.
    if (m_xmlField)
        m_xmlField->SetSaveMask(word);
    if (m_binaryField)
        m_binaryField->SetSaveMask(word);
}

std::string CSaverSignalEvent::GetTypeName() const
{
    if (m_xmlField)
        return m_xmlField->GetTypeName();
    if (m_binaryField)
        return m_binaryField->GetTypeName();
    return "";
}

int32_t CSaverSignalEvent::GetTypeSize() const
{
    // Asked in the same order as GetTypeName, so name and size describe the same inner field.
    if (m_xmlField)
        return m_xmlField->GetTypeSize();
    if (m_binaryField)
        return m_binaryField->GetTypeSize();
    return 0;
}
