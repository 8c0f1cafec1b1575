#include "Loader.h"

#include "fields/LoaderChannel.h"
#include "fields/LoaderField.h"
#include "fields/LoaderSignal.h"
#include "fields/LoaderSignalEvent.h"
#include "fields/LoaderSignalVirtual.h"
#include "fields/StoragePath.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"
#include "core/ZavException.h"
#include "model/Channel.h"
#include "model/DataModel.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "processing/Domain.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/NumberFormatter.h>

CLoader::CLoader() = default;

CLoader::~CLoader()
{
    ClearFields();
}

void CLoader::Reset()
{
    m_domain = nullptr;
    m_dataModel = nullptr;
    m_buffer = nullptr;
    m_info = nullptr;
    m_state = nullptr;
    m_eventBuffer = nullptr;
    m_eventInfo = nullptr;
    m_eventFactory = nullptr;
    m_fieldCapacity = 0;
    m_loadChannels = m_loadEvents = m_loadSignals = true;
}

Poco::Logger& CLoader::GetLogger()
{
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}

void CLoader::Init(CDataModel* dataModel, CDataVectorBuffer* buffer)
{
    if (dataModel == nullptr || buffer == nullptr)
        throw ZavLoaderException("Loader - init - incorrect inicialization!");
    try {
        m_dataModel = dataModel;
        m_buffer = buffer;
        m_info = buffer->GetInfo();
        m_state = buffer->GetState();
        if (m_info == nullptr)
            throw ZavLoaderException("Loader - init - the buffer has no record layout");
        m_fieldCapacity = 2 * m_info->GetCount() + 1;
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("CLoader::Init - error during initialization ...", e);
    }
}

void CLoader::SetEventBuffer(CDataVectorBuffer* eventBuffer)
{
    if (eventBuffer == nullptr)
        throw ZavLoaderException("Loader - event - EventBuffer - incorrect inicialization!");
    m_eventBuffer = eventBuffer;
    m_eventInfo = eventBuffer->GetInfo();
}

void CLoader::SetEventFactory(CEventFactory* factory)
{
    if (factory == nullptr)
        throw ZavLoaderException("Loader - EventFactory - incorrect ");
    m_eventFactory = factory;
}

void CLoader::SetFlags(bool loadChannels, bool loadSignals, bool loadEvents)
{
    m_loadChannels = loadChannels;
    m_loadSignals = loadSignals;
    m_loadEvents = loadEvents;
}

std::string CLoader::PathToRead(const std::string& fileName) const
{
    // Joined first in any case: a name that leaves the data directory is refused whatever the view says.
    const std::string stored = StoragePath::Join(m_dataDir, fileName);
    return m_dataModel != nullptr ? m_dataModel->GetStoredFolderView().PathToRead(m_dataDir, fileName) : stored;
}

std::string CLoader::GetName() const
{
    return m_domain != nullptr ? m_domain->GetName() : "";
}

// Fields ----------------------------------------------------------------------------------------------------

void CLoader::AddField(CLoaderField* field)
{
    try {
        m_fields.Add(field);
    } catch (...) {
        delete field;
        throw;
    }
}

bool CLoader::HasFieldNamed(const std::string& name) const
{
    for (int i = 0; i < m_fields.count; ++i)
        if (m_fields.items[i] != nullptr && m_fields.items[i]->GetName() == name)
            return true;
    return false;
}

void CLoader::ClearFields()
{
    for (int i = 0; i < m_fields.count; ++i)
        delete m_fields.items[i];
    m_fields.Clear();
    m_eventField.reset();
}

void CLoader::CreateFields()
{
    if (m_fields.count > 0 || m_fields.capacity > 0 || m_eventField)
        ClearFields();
    m_fields.SetCapacity(m_fieldCapacity);
    const int handlerCount = m_info != nullptr ? m_info->GetCount() : 0;
    for (int h = 0; h < handlerCount; ++h) {
        auto* handler = dynamic_cast<CSignalDataHandler*>(m_info->GetAt(h));
        if (handler == nullptr || handler->GetSignal() == nullptr)
            continue;
        CSignal* signal = handler->GetSignal();
        const int index = m_state != nullptr ? m_state->IndexOf(signal->GetSymbol()) : -1;
        CLoaderChannel* channelField = nullptr;
        if (m_loadChannels && signal->GetChannel() != nullptr && !HasFieldNamed(signal->GetChannel()->GetName())) {
            auto field = std::make_unique<CLoaderChannel>();
            field->Init(this, signal);
            field->SetIndex(index);
            channelField = field.get();
            AddField(field.release());
        }
        if (m_loadSignals) {
            if (signal->IsValueInRawPlace() && channelField != nullptr) {
                auto field = std::make_unique<CLoaderSignalVirtual>();
                field->Init(this, signal);
                field->SetChannelField(channelField);
                field->SetIndex(index);
                AddField(field.release());
            } else {
                auto field = std::make_unique<CLoaderSignal>();
                field->Init(this, signal);
                field->SetIndex(index);
                AddField(field.release());
            }
        }
    }
    if (m_loadEvents && m_eventBuffer != nullptr) {
        CSignal* signal = m_dataModel->FindSignal("events");
        // Events asked for without their signal could not be found again: say so.
        if (signal == nullptr)
            throw ZavLoaderException("Loader - event - the data model has no signal 'events'!");
        m_eventField = std::make_unique<CLoaderSignalEvent>();
        m_eventField->Init(this, signal, true, GetName());
        m_eventField->SetEventBuffer(m_eventBuffer);
        m_eventField->SetEventFactory(m_eventFactory);
    }
}

// Run ---------------------------------------------------------------------------------------------------------

void CLoader::Start()
{
    try {
        CreateFields();
        for (int i = 0; i < m_fields.count; ++i) {
            CLoaderField* field = m_fields.items[i];
            if (field == nullptr)
                continue;
            field->Open();
            GetLogger().information(Poco::format("Loader::Start - Signal : %s:%s, Count = %s, File = %s",
                                                 field->GetSegmentName(), field->GetName(),
                                                 Poco::NumberFormatter::format(field->GetRecordCount()),
                                                 field->GetFileName()));
        }
        LoadStoredEvents();
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("CLoader::Start", e);
    }
}

void CLoader::Stop()
{
    for (int i = 0; i < m_fields.count; ++i)
        if (m_fields.items[i] != nullptr)
            m_fields.items[i]->Close();
}

void CLoader::LoadStoredEvents()
{
    LoadEvents(m_eventBuffer, m_eventField.get());
}

void CLoader::LoadEvents(CDataVectorBuffer* eventBuffer, CLoaderSignalEvent* eventField)
{
    if (eventBuffer == nullptr || eventField == nullptr)
        return;
    try {
        eventField->Open();
        eventBuffer->Reset();
        for (;;) {
            const int index = eventBuffer->Reserve();
            CDataVector* record = eventBuffer->Get(index);
            if (record == nullptr)
                throw ZavLoaderException("Loader - LoadEvents - process error!");
            if (eventField->LoadNext(record)) {
                eventBuffer->Commit(index);
            } else {
                eventBuffer->Cancel(index);
                break;
            }
        }
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("Loader - LoadEvent - cannot load events!", e);
    }
}

void CLoader::LoadIndex(int bufferIndex, int fileRecordIndex)
{
    CDataVector* record = m_buffer != nullptr ? m_buffer->Get(bufferIndex) : nullptr;
    LoadItem(record, fileRecordIndex);
}

void CLoader::LoadItem(CDataVector* record, int fileRecordIndex)
{
    if (record == nullptr)
        return;
    for (int i = 0; i < m_fields.count; ++i) {
        CLoaderField* field = m_fields.items[i];
        if (field == nullptr)
            continue;
        if (m_state != nullptr && m_state->Contains(field->GetIndex(), fileRecordIndex))
            continue;
        field->Load(record, fileRecordIndex);
        if (m_state != nullptr)
            m_state->Extend(field->GetIndex(), fileRecordIndex);
    }
}

void CLoader::LoadNext(CDataVector* record)
{
    if (record == nullptr)
        return;
    // A measurement that stored nothing this loader reads has no next record: a replay of it ends at once
    // instead of producing empty records for ever.
    if (GetFieldCount() == 0)
        throw ZavLoaderNoDataWarning();
    for (int i = 0; i < m_fields.count; ++i) {
        CLoaderField* field = m_fields.items[i];
        if (field != nullptr && !field->LoadNext(record))
            throw ZavLoaderNoDataWarning();
    }
}

void CLoader::LoadNextAt(int bufferIndex)
{
    LoadNext(m_buffer != nullptr ? m_buffer->Get(bufferIndex) : nullptr);
}

int CLoader::GetRecordCount() const
{
    int count = 0;
    for (int i = 0; i < m_fields.count; ++i) {
        const CLoaderField* field = m_fields.items[i];
        if (field != nullptr && field->GetRecordCount() > count)
            count = field->GetRecordCount();
    }
    return count;
}
