#include "TVKLoader.h"

#include "TVKSaver.h"
#include "fields/LoaderSignalEvent.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"
#include "processing/Domain.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>

CTVKLoader::CTVKLoader() = default;

CTVKLoader::~CTVKLoader()
{
    m_guiEventField.reset();
}

void CTVKLoader::Init(CDataModel* dataModel, CDataVectorBuffer* buffer)
{
    CLoader::Init(dataModel, buffer);
    m_fieldCapacity += 1;
}

void CTVKLoader::SetGuiEventBuffer(CDataVectorBuffer* eventBuffer)
{
    if (eventBuffer == nullptr)
        throw ZavLoaderException("Loader - GUI event - EventBuffer - incorrect inicialization!");
    m_guiEventBuffer = eventBuffer;
    m_guiEventInfo = eventBuffer->GetInfo();
}

void CTVKLoader::ClearFields()
{
    CLoader::ClearFields();
    m_guiEventField.reset();
    m_guiEventsLeft = false;
}

void CTVKLoader::CreateFields()
{
    CLoader::CreateFields();
    if (!m_loadEvents || m_guiEventBuffer == nullptr)
        return;
    m_guiEventField = NewGuiEventField();
    m_guiEventField->SetEventBuffer(m_guiEventBuffer);
}

std::unique_ptr<CLoaderSignalEvent> CTVKLoader::NewGuiEventField()
{
    CSignal* signal = m_dataModel->FindSignal("GUIEvent");
    if (signal == nullptr)
        throw ZavLoaderException("Loader - GUI event - the data model has no signal 'GUIEvent'!");
    auto field = std::make_unique<CLoaderSignalEvent>();
    field->Init(this, signal, false, GetName());
    field->SetEventFactory(m_eventFactory);
    return field;
}

void CTVKLoader::LoadStoredEvents()
{
    CLoader::LoadStoredEvents();
    m_guiEventsLeft = false;
    m_guiEventsRead = 0;
    if (m_guiEventBuffer == nullptr || m_guiEventField == nullptr)
        return;
    try {
        m_guiEventField->Open();
        m_guiEventBuffer->Reset();
        m_guiEventsLeft = true;
        FeedGuiEvents(false);
    } catch (const Poco::Exception& e) {
        m_guiEventsLeft = false;
        LeaveOutUnreadableEventFile(*m_guiEventBuffer, *m_guiEventField, e);
        return;
    }
    MarkGuiEventPlaces();
}

void CTVKLoader::MarkGuiEventPlaces()
{
    if (m_eventFactory == nullptr)
        return;
    // A file the ring held whole is walked in the ring; one with more events than the ring holds is read again.
    const StoredGuiEventPlaces::Walk walk =
        m_guiEventsLeft ? WalkGuiEventFile() : StoredGuiEventPlaces::WalkRing(*m_guiEventBuffer);
    m_guiEventPlaces.Find(walk, [this] { return ReadWhole("events.xml"); }, *m_eventFactory, ReplayedSteps());
    int n = 0;
    StoredGuiEventPlaces::WalkRing(*m_guiEventBuffer)([&](CDataEvent& event) { m_guiEventPlaces.Mark(event, n++); });
    TellEventsAtTheirDistance();
    TellEventsBeyondTheSteps();
    TellEventsOnStepsNotStored();
}

StoredGuiEventPlaces::S_Steps CTVKLoader::ReplayedSteps() const
{
    // A replay makes a step of every record it reads in sequence, each as long as the domain's steps.
    return {GetRecordsInSequence(), m_domain != nullptr ? m_domain->GetSamplingStep() : 0.0};
}

StoredGuiEventPlaces::Walk CTVKLoader::WalkGuiEventFile()
{
    return [this](const std::function<void(CDataEvent& event)>& visit) {
        const std::unique_ptr<CLoaderSignalEvent> reader = NewGuiEventField();
        reader->Open();
        CDataEvent event;
        while (reader->LoadNext(&event))
            visit(event);
        reader->Close();
    };
}

void CTVKLoader::FeedGuiEvents(bool markPlaces)
{
    const auto mark = [&](CDataVector& record) {
        if (auto* event = dynamic_cast<CDataEvent*>(&record))
            m_guiEventPlaces.Mark(*event, m_guiEventsRead);
    };
    while (m_guiEventsLeft && GuiEventRoom() > 0) {
        if (LoadNextEvent(*m_guiEventBuffer, *m_guiEventField,
                          markPlaces ? std::function<void(CDataVector&)>(mark) : nullptr)) {
            ++m_guiEventsRead;
            continue;
        }
        EndGuiEventFile();
    }
}

void CTVKLoader::EndGuiEventFile()
{
    // The events are read whole: the file is let go of at once, not held until the loader goes (a replay puts a new
    // file in its place, and a data disk could not be unmounted while the old one is open).
    m_guiEventsLeft = false;
    m_guiEventField->Close();
    TellUnreadEvents(m_guiEventField->GetUnreadEvents());
}

int CTVKLoader::GuiEventRoom() const
{
    // The ring's indices start at 0 with the replay: every index up to the last holds an event read. The event
    // processor places them in that order and marks each placed in the ring's state.
    const int read = m_guiEventBuffer->GetLast() + 1;
    const CDataVectorBufferState* state = m_guiEventBuffer->GetState();
    // A ring that keeps no handled range is no event processor's input: nothing places its events.
    const int placed = state != nullptr && state->GetCount() > 0 ? state->GetMaxTo() + 1 : 0;
    // A saver that writes the ring anew (a re-evaluation's) is done with an event once it stored it with its place; a
    // batch run's leaves the GUI's event file as it is.
    const int done = GuiEventsAreStored() ? std::min(placed, m_guiEventBuffer->GetStoredCount()) : placed;
    return m_guiEventBuffer->GetCount() - (read - done);
}

bool CTVKLoader::GuiEventsAreStored() const
{
    const auto* saver = m_domain != nullptr ? dynamic_cast<const CTVKSaver*>(m_domain->GetSaver()) : nullptr;
    return saver != nullptr && saver->GetSaveEvents() && saver->GetGuiEventBuffer() == m_guiEventBuffer;
}

namespace {

// The events named one by one with the Distances their records hold, and the steps they name where they name one:
// "\"a\" at 1.50 m, \"b\" of step 12 at 3.00 m and 3 more".
std::string NamedAtTheirDistances(const StoredGuiEventPlaces::S_SentEvents& events)
{
    std::string names;
    for (const StoredGuiEventPlaces::S_SentEvent& event : events.named)
        names += Poco::format("%s\"%s\"%s at %s m", std::string(names.empty() ? "" : ", "), event.name,
                              event.step >= 0 ? " of step " + std::to_string(event.step) : std::string(),
                              Poco::NumberFormatter::format(event.distance, 2));
    if (events.count > static_cast<int>(events.named.size()))
        names += Poco::format(" and %d more", events.count - static_cast<int>(events.named.size()));
    return names;
}

// "<file>: 2 events were written before the run placed them, and events.xml holds no place for them".
std::string WrittenBeforeTheirPlace(const std::string& file, int count)
{
    const bool one = count == 1;
    return Poco::format("CTVKLoader::LoadStoredEvents - %s: %d %s written before the run placed %s, and events.xml "
                        "holds no place for %s",
                        file, count, std::string(one ? "event was" : "events were"), std::string(one ? "it" : "them"),
                        std::string(one ? "it" : "them"));
}

}  // namespace

void CTVKLoader::TellEventsAtTheirDistance()
{
    const StoredGuiEventPlaces::S_SentEvents& events = m_guiEventPlaces.GetAtTheirDistance();
    if (events.count == 0)
        return;
    TellOperator(WrittenBeforeTheirPlace(StoredName(*m_guiEventField), events.count) +
                     Poco::format(": %s at the Distance its record holds",
                                  std::string(events.count == 1 ? "it stands" : "each stands")),
                 NamedAtTheirDistances(events));
}

std::string CTVKLoader::LastStepText() const
{
    const StoredGuiEventPlaces::S_Steps steps = ReplayedSteps();
    return Poco::format("the stored measurement's last step (step %s at %s m)", std::to_string(steps.count - 1),
                        Poco::NumberFormatter::format(steps.LastStepDistance(), 2));
}

void CTVKLoader::TellEventsBeyondTheSteps()
{
    const StoredGuiEventPlaces::S_SentEvents& events = m_guiEventPlaces.GetBeyondTheSteps();
    if (events.count == 0)
        return;
    const bool one = events.count == 1;
    TellOperator(WrittenBeforeTheirPlace(StoredName(*m_guiEventField), events.count) +
                     Poco::format(": %s %s beyond %s, and %s on that step with its Distance",
                                  std::string(one ? "the Distance its record holds" : "the Distances their records hold"),
                                  std::string(one ? "lies" : "lie"), LastStepText(),
                                  std::string(one ? "it stands" : "each stands")),
                 NamedAtTheirDistances(events));
}

void CTVKLoader::TellEventsOnStepsNotStored()
{
    const StoredGuiEventPlaces::S_SentEvents& events = m_guiEventPlaces.GetOnStepsNotStored();
    if (events.count == 0)
        return;
    const bool one = events.count == 1;
    TellOperator(Poco::format("CTVKLoader::LoadStoredEvents - %s: %d %s placed on %s that the run ended before it "
                              "stored, beyond %s: %s on that step with its Distance",
                              StoredName(*m_guiEventField), events.count,
                              std::string(one ? "event was" : "events were"), std::string(one ? "a step" : "steps"),
                              LastStepText(), std::string(one ? "it stands" : "each stands")),
                 NamedAtTheirDistances(events));
}

void CTVKLoader::LoadNext(CDataVector* record)
{
    // The steps before this one have placed events, and the saver has stored them.
    if (m_guiEventsLeft)
        FeedGuiEvents(true);
    try {
        CLoader::LoadNext(record);
    } catch (const ZavLoaderNoDataWarning&) {
        RequireEveryGuiEventRead();
        throw;
    }
}

void CTVKLoader::RequireEveryGuiEventRead()
{
    if (!m_guiEventsLeft)
        return;
    // A full ring read no further: the file may have ended with the event read last.
    CDataEvent next;
    if (!m_guiEventField->LoadNext(&next)) {
        EndGuiEventFile();
        return;
    }
    throw ZavLoaderException(Poco::format(
        "CTVKLoader - replay - %s holds more events than the replay carries: the first %d are replayed, and the "
        "GUI event buffer holds %d events not placed or not stored yet, as many as it has records, at the last step",
        StoredName(*m_guiEventField), m_guiEventsRead, m_guiEventBuffer->GetCount()));
}
