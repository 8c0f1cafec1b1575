#include "TVKLoader.h"

#include "StoredGuiEventPlaces.h"
#include "fields/LoaderSignalEvent.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/DataModel.h"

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
    if (m_guiEventBuffer != nullptr && m_guiEventField != nullptr && m_eventFactory != nullptr)
        StoredGuiEventPlaces::Mark(*m_guiEventBuffer, [this] { return ReadWhole("events.xml"); }, *m_eventFactory);
}
