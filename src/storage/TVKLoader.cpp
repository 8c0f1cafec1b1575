#include "TVKLoader.h"

#include "fields/LoaderSignalEvent.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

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
}

void CTVKLoader::CreateFields()
{
    CLoader::CreateFields();
    if (!m_loadEvents || m_guiEventBuffer == nullptr)
        return;
    CSignal* signal = m_dataModel->FindSignal("GUIEvent");
    if (signal == nullptr)
        throw ZavLoaderException("Loader - GUI event - the data model has no signal 'GUIEvent'!");
    m_guiEventField = std::make_unique<CLoaderSignalEvent>();
    m_guiEventField->Init(this, signal, false, GetName());
    m_guiEventField->SetEventBuffer(m_guiEventBuffer);
    m_guiEventField->SetEventFactory(m_eventFactory);
}

void CTVKLoader::LoadStoredEvents()
{
    CLoader::LoadStoredEvents();
    LoadEvents(m_guiEventBuffer, m_guiEventField.get());
    if (m_guiEventBuffer != nullptr && m_guiEventField != nullptr)
        MarkGuiEventPlaces();
}

void CTVKLoader::MarkGuiEventPlaces()
{
    if (m_eventFactory == nullptr)
        return;
    const StoredGuiEventPlaces::Walk walk = StoredGuiEventPlaces::WalkRing(*m_guiEventBuffer);
    m_guiEventPlaces.Find(walk, [this] { return ReadWhole("events.xml"); }, *m_eventFactory);
    int n = 0;
    walk([&](CDataEvent& event) { m_guiEventPlaces.Mark(event, n++); });
    TellEventsAtTheirSendingDistance();
}

void CTVKLoader::TellEventsAtTheirSendingDistance()
{
    const int count = m_guiEventPlaces.GetSentCount();
    if (count == 0)
        return;
    std::string names;
    for (const StoredGuiEventPlaces::S_SentEvent& event : m_guiEventPlaces.GetSent())
        names += Poco::format("%s\"%s\" at %s m", std::string(names.empty() ? "" : ", "), event.name,
                              Poco::NumberFormatter::format(event.distance, 2));
    if (count > static_cast<int>(m_guiEventPlaces.GetSent().size()))
        names += Poco::format(" and %d more", count - static_cast<int>(m_guiEventPlaces.GetSent().size()));
    const bool one = count == 1;
    TellOperator(Poco::format("CTVKLoader::LoadStoredEvents - %s: %d %s written before the run placed %s, and "
                              "events.xml holds no place for %s: %s at the Distance at which it was sent",
                              StoredName(*m_guiEventField), count, std::string(one ? "event was" : "events were"),
                              std::string(one ? "it" : "them"), std::string(one ? "it" : "them"),
                              std::string(one ? "it stands" : "each stands")),
                 names);
}
