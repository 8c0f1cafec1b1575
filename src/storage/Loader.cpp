#include "Loader.h"

#include "UnstoredGuiEvents.h"
#include "fields/DamagedFileCopy.h"
#include "fields/LoaderChannel.h"
#include "fields/LoaderEventBin.h"
#include "fields/LoaderField.h"
#include "fields/LoaderSignal.h"
#include "fields/LoaderSignalCalibrated.h"
#include "fields/LoaderSignalEvent.h"
#include "fields/LoaderSignalVirtual.h"
#include "fields/StoragePath.h"
#include "fields/UnreadEvents.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "datafiles/StoredFolderView.h"
#include "model/Channel.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "model/ZAVNotification.h"
#include "processing/Domain.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Path.h>

#include <algorithm>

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

CFileDescriptor CLoader::OpenToRead(const std::string& fileName) const
{
    // Joined first in any case, as PathToRead: a name that leaves the data directory is refused.
    const std::string stored = StoragePath::Join(m_dataDir, fileName);
    return m_dataModel != nullptr ? m_dataModel->GetStoredFolderView().OpenToRead(m_dataDir, fileName)
                                  : DataFile::OpenToRead(stored);
}

std::string CLoader::ReadWhole(const std::string& fileName) const
{
    return DataFile::ReadRest(OpenToRead(fileName), PathToRead(fileName));
}

std::string CLoader::GetName() const
{
    return m_domain != nullptr ? m_domain->GetName() : "";
}

// Fields ----------------------------------------------------------------------------------------------------

void CLoader::AddField(CLoaderField* field, int boundChannelPosition)
{
    try {
        m_fields.Add(field);
    } catch (...) {
        delete field;
        throw;
    }
    m_boundChannelPositions.push_back(boundChannelPosition);
}

int CLoader::PositionOf(const CLoaderField* field) const
{
    for (int i = 0; i < m_fields.count; ++i)
        if (m_fields.items[i] == field)
            return i;
    return -1;
}

void CLoader::ClearFields()
{
    for (int i = 0; i < m_fields.count; ++i)
        delete m_fields.items[i];
    m_fields.Clear();
    m_boundChannelPositions.clear();
    m_eventField.reset();
}

CLoaderChannel* CLoader::FindChannelField(const std::string& channelName) const
{
    for (int i = 0; i < m_fields.count; ++i) {
        auto* field = dynamic_cast<CLoaderChannel*>(m_fields.items[i]);
        if (field != nullptr && field->GetName() == channelName)
            return field;
    }
    return nullptr;
}

std::unique_ptr<CLoaderSignal> CLoader::NewSignalField(CSignal& signal, CLoaderChannel* channelField, int index)
{
    std::unique_ptr<CLoaderSignal> field;
    if (channelField != nullptr && signal.IsValueInRawPlace())
        field = std::make_unique<CLoaderSignalVirtual>();
    else if (channelField != nullptr && signal.GetCalibrateFlag() && !StoresOwnValues(signal))
        // Kept only as raw values: the values are made again as the core made them after each step.
        field = std::make_unique<CLoaderSignalCalibrated>();
    else
        field = std::make_unique<CLoaderSignal>();
    field->Init(this, &signal);
    field->SetIndex(index);
    if (auto* view = dynamic_cast<CLoaderSignalVirtual*>(field.get()))
        view->SetChannelField(channelField);
    return field;
}

bool CLoader::StoresOwnValues(const CSignal& signal)
{
    return CLoaderSignal::ArchiveCodeOf(signal.GetSaveMask()) != 0;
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
        // Signals on one channel share its raw values, which one channel field reads for all of them.
        CLoaderChannel* channelField = nullptr;
        if (m_loadChannels && signal->GetChannel() != nullptr) {
            channelField = FindChannelField(signal->GetChannel()->GetName());
            if (channelField == nullptr) {
                auto field = std::make_unique<CLoaderChannel>();
                field->Init(this, signal);
                field->SetIndex(index);
                channelField = field.get();
                AddField(field.release());
            }
        }
        if (m_loadSignals) {
            std::unique_ptr<CLoaderSignal> field = NewSignalField(*signal, channelField, index);
            const bool bound = dynamic_cast<CLoaderSignalVirtual*>(field.get()) != nullptr;
            AddField(field.release(), bound ? PositionOf(channelField) : -1);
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
    m_failedReadInSequence.reset();
    try {
        CreateFields();
        for (int i = 0; i < m_fields.count; ++i) {
            CLoaderField* field = m_fields.items[i];
            if (field == nullptr || !OpenField(i))
                continue;
            GetLogger().information(Poco::format("Loader::Start - Signal : %s:%s, Count = %s, File = %s",
                                                 field->GetSegmentName(), field->GetName(),
                                                 Poco::NumberFormatter::format(field->GetRecordCount()),
                                                 field->GetFileName()));
        }
        if (m_openWithDamagedFiles)
            TellShortFiles();
        LoadStoredEvents();
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("CLoader::Start", e);
    }
}

bool CLoader::OpenField(int position)
{
    CLoaderField* field = m_fields.items[position];
    try {
        field->Open();
        return true;
    } catch (const Poco::Exception& e) {
        if (!OpensWithout(e))
            throw;
        // The other files are whole: the measurement opens with their signals, and this one's have no value.
        field->DropFile();
        TellOperator(Poco::format("CLoader::Start - the file %s cannot be read; %s", StoredName(*field),
                                  SignalsWithoutValue(position)),
                     CDataModel::MessageForNotification(e));
        return false;
    }
}

bool CLoader::OpensWithout(const Poco::Exception& failure) const
{
    return m_openWithDamagedFiles && !(m_failedReadsFailTheStart && DataFile::UnreadFileIn(failure) != nullptr);
}

void CLoader::TellShortFiles()
{
    const int steps = GetRecordCount();
    for (int i = 0; i < m_fields.count; ++i) {
        const CLoaderField* field = m_fields.items[i];
        // A field bound to a channel's field reads that channel's file, which is told of once.
        const bool ownFile = field != nullptr && (field->ReadsSignalFile() || IsChannelField(*field));
        if (!ownFile || !field->ReadsStoredFile() || field->GetRecordCount() >= steps)
            continue;
        const std::string held = std::to_string(field->GetRecordCount());
        TellOperator(Poco::format("CLoader::Start - the file %s holds %s of the measurement's %s steps; "
                                  "from step %s on, %s",
                                  StoredName(*field), held, std::to_string(steps), held, SignalsWithoutValue(i)),
                     field->GetFileName());
    }
}

std::string CLoader::SignalsWithoutValue(int position) const
{
    // A signal file holds its own signal's values; a channel file's raw values are the values of the signals
    // whose fields are bound to its field.
    std::string names;
    for (int i = 0; i < m_fields.count; ++i) {
        const CLoaderField* field = m_fields.items[i];
        if (field == nullptr)
            continue;
        const bool ownFile = i == position && !IsChannelField(*field);
        if (ownFile || m_boundChannelPositions[static_cast<std::size_t>(i)] == position)
            names += (names.empty() ? "" : ", ") + field->GetName();
    }
    return names.empty() ? "no signal is made from it" : "these signals have no value: " + names;
}

bool CLoader::IsChannelField(const CLoaderField& field)
{
    return dynamic_cast<const CLoaderChannel*>(&field) != nullptr;
}

std::string CLoader::StoredName(const CLoaderField& field)
{
    return Poco::Path(field.GetFileName()).getFileName();
}

void CLoader::TellOperator(const std::string& text, const std::string& detail)
{
    GetLogger().warning(text + "\n\t" + detail);
    if (m_dataModel != nullptr)
        m_dataModel->AddNotification(text, kNotificationWarning, "", detail);
}

void CLoader::Stop()
{
    for (int i = 0; i < m_fields.count; ++i)
        if (m_fields.items[i] != nullptr)
            m_fields.items[i]->Close();
}

void CLoader::LoadStoredEvents()
{
    // The GUI's records are read first: only the stored events that may be their twins are looked at as they are
    // read, before a full buffer gives any up.
    std::string guiEventFile;
    std::unique_ptr<UnstoredGuiEvents::CFinder> unstored =
        m_tellUnstoredGuiEvents ? ReadGuiEventRecords(guiEventFile) : nullptr;
    const bool read = ReadEvents(m_eventBuffer, m_eventField.get(), [&](CDataVector& event) {
        if (const auto* stored = dynamic_cast<const CDataEvent*>(&event); stored != nullptr && unstored != nullptr)
            unstored->AddStored(*stored);
    });
    MarkEventsHeld(m_eventBuffer);
    // An events.xml that cannot be read is told as such: what it holds is not known.
    if (unstored != nullptr && read)
        TellUnstoredGuiEvents(guiEventFile, unstored->Find());
}

std::unique_ptr<UnstoredGuiEvents::CFinder> CLoader::ReadGuiEventRecords(std::string& name)
{
    CSignal* signal = m_dataModel != nullptr ? m_dataModel->FindSignal("GUIEvent") : nullptr;
    if (signal == nullptr || m_eventFactory == nullptr || m_eventBuffer == nullptr || m_eventField == nullptr)
        return nullptr;
    CLoaderEventBin file;
    file.Init(signal, this, GetName());
    file.SetEventFactory(m_eventFactory);
    name = file.GetFileName();
    auto records = std::make_unique<UnstoredGuiEvents::CFinder>(
        StoredGuiEventPlaces::S_Steps{GetRecordCount(), m_domain != nullptr ? m_domain->GetSamplingStep() : 0.0});
    try {
        // A measurement of a version that kept no such file, or of a run without the GUI's events, has none to tell.
        if (!DataFile::IsThere(PathToRead(name)))
            return nullptr;
        file.Open();
        CDataEvent record;
        while (file.LoadNext(&record))
            records->AddRecord(record);
        file.Close();
    } catch (const Poco::Exception& e) {
        file.Close();
        if (!OpensWithout(e))
            throw;
        TellOperator(Poco::format("CLoader::Start - the file %s cannot be read; whether it holds events that "
                                  "events.xml lacks is not known",
                                  name),
                     CDataModel::MessageForNotification(e));
        return nullptr;
    }
    return records;
}

void CLoader::TellUnstoredGuiEvents(const std::string& guiEventFile, const UnstoredGuiEvents::S_Unstored& unstored)
{
    if (unstored.count == 0)
        return;
    std::string named;
    for (const std::string& event : unstored.named)
        named += (named.empty() ? "\"" : ", \"") + event + "\"";
    if (unstored.count > static_cast<int>(unstored.named.size()))
        named += Poco::format(" and %d more", unstored.count - static_cast<int>(unstored.named.size()));
    const bool one = unstored.count == 1;
    TellOperator(Poco::format("CLoader::LoadEvents - %s holds %d %s that events.xml lacks (the run ended before it "
                              "stored %s there): the measurement's event list is without %s, and a replay of the "
                              "measurement (/proc) gives %s back",
                              guiEventFile, unstored.count, std::string(one ? "event" : "events"),
                              std::string(one ? "it" : "them"), std::string(one ? "it" : "them"),
                              std::string(one ? "it" : "them")),
                 named);
}

void CLoader::MarkEventsHeld(CDataVectorBuffer* eventBuffer)
{
    // The stored events are placed already: like the events that the event processor places while the core
    // measures, they are held for whoever asks which events the buffer holds.
    CDataVectorBufferState* state = eventBuffer != nullptr ? eventBuffer->GetState() : nullptr;
    if (state == nullptr || eventBuffer->GetLast() < 0)
        return;
    for (int handler = 0; handler < state->GetCount(); ++handler)
        state->SetRange(handler, eventBuffer->GetFirst(), eventBuffer->GetLast());
}

void CLoader::LoadEvents(CDataVectorBuffer* eventBuffer, CLoaderSignalEvent* eventField)
{
    ReadEvents(eventBuffer, eventField, nullptr);
}

bool CLoader::ReadEvents(CDataVectorBuffer* eventBuffer, CLoaderSignalEvent* eventField,
                         const std::function<void(CDataVector& event)>& eachEvent)
{
    if (eventBuffer == nullptr || eventField == nullptr)
        return false;
    try {
        eventField->Open();
        eventBuffer->Reset();
        while (LoadNextEvent(*eventBuffer, *eventField, eachEvent)) {
        }
    } catch (const Poco::Exception& e) {
        LeaveOutUnreadableEventFile(*eventBuffer, *eventField, e);
        return false;
    }
    // The events are read whole at once: the file is let go of at once, not held until the loader goes (a
    // replay puts a new file in its place, and a data disk could not be unmounted while the old one is open).
    eventField->Close();
    TellUnreadEvents(eventField->GetUnreadEvents());
    TellEventsBeyondTheBuffer(*eventBuffer, *eventField);
    return true;
}

void CLoader::TellEventsBeyondTheBuffer(const CDataVectorBuffer& eventBuffer, const CLoaderSignalEvent& eventField)
{
    // A run of many hours may store more events than the buffer holds: the newest are served, and the operator
    // learns that the list does not hold them all.
    const int loaded = eventBuffer.GetLast() + 1;
    const int held = eventBuffer.GetLast() - eventBuffer.GetFirst() + 1;
    if (loaded <= held)
        return;
    TellOperator(Poco::format("CLoader::LoadEvents - %s holds %d events, more than the event buffer holds: the "
                              "measurement's event list holds the newest %d, and the first %d are left out of it",
                              StoredName(eventField), loaded, held, loaded - held),
                 "");
}

bool CLoader::LoadNextEvent(CDataVectorBuffer& eventBuffer, CLoaderSignalEvent& eventField,
                            const std::function<void(CDataVector& event)>& beforeCommit)
{
    // A full ring gives its oldest event up at the reservation, also where the file has ended: there the next event
    // is read first, so that a file of as many events as the ring holds is held whole.
    if (HoldsAsManyAsItHasRecords(eventBuffer))
        return LoadNextEventIntoAFullRing(eventBuffer, eventField, beforeCommit);
    const int index = eventBuffer.Reserve();
    CDataVector* record = eventBuffer.Get(index);
    if (record == nullptr)
        throw ZavLoaderException("Loader - LoadEvents - process error!");
    if (eventField.LoadNext(record)) {
        if (beforeCommit)
            beforeCommit(*record);
        eventBuffer.Commit(index);
        return true;
    }
    eventBuffer.Cancel(index);
    return false;
}

bool CLoader::HoldsAsManyAsItHasRecords(const CDataVectorBuffer& eventBuffer)
{
    const int first = eventBuffer.GetFirst();
    return first >= 0 && eventBuffer.GetLast() - first + 1 >= eventBuffer.GetCount();
}

bool CLoader::LoadNextEventIntoAFullRing(CDataVectorBuffer& eventBuffer, CLoaderSignalEvent& eventField,
                                         const std::function<void(CDataVector& event)>& beforeCommit)
{
    CDataEvent next;
    if (!eventField.LoadNext(&next))
        return false;
    const int index = eventBuffer.Reserve();
    auto* record = dynamic_cast<CDataEvent*>(eventBuffer.Get(index));
    if (record == nullptr)
        throw ZavLoaderException("Loader - LoadEvents - process error!");
    record->CopyFrom(&next);
    record->SetAbsIndex(index);
    if (beforeCommit)
        beforeCommit(*record);
    eventBuffer.Commit(index);
    return true;
}

void CLoader::LeaveOutUnreadableEventFile(CDataVectorBuffer& eventBuffer, CLoaderSignalEvent& eventField,
                                          const Poco::Exception& failure)
{
    eventField.Close();
    if (!OpensWithout(failure))
        throw ZavLoaderException("Loader - LoadEvent - cannot load events!", failure);
    // As a data file that cannot be read: the measurement opens with its signals, and the operator learns
    // which file and why.
    eventBuffer.Reset();
    TellOperator(Poco::format("CLoader::Start - the file %s cannot be read; the measurement opens without "
                              "its events",
                              StoredName(eventField)),
                 CDataModel::MessageForNotification(failure));
}

void CLoader::TellUnreadEvents(const CUnreadEvents& unread)
{
    if (unread.IsEmpty())
        return;
    const bool one = unread.GetCount() == 1;
    std::string text = Poco::format("CLoader::LoadEvents - %s: %d stored %s left out (%s)", unread.GetFileName(),
                                    unread.GetCount(),
                                    std::string(one ? "event cannot be read and is" : "events cannot be read and are"),
                                    unread.Places());
    if (m_keepFilesOfUnreadEvents)
        text += "; the file is kept as " +
                DamagedFileCopy::Keep(m_dataDir, unread.GetFileName(), m_dataModel->GetStagedFiles()) +
                " when the replay completes";
    TellOperator(text, unread.Describe());
}

void CLoader::LoadIndex(int bufferIndex, int fileRecordIndex)
{
    CDataVector* record = m_buffer != nullptr ? m_buffer->Get(bufferIndex) : nullptr;
    LoadItem(record, fileRecordIndex);
}

void CLoader::LoadSignalIndex(int bufferIndex, int fileRecordIndex, int handlerIndex)
{
    CDataVector* record = m_buffer != nullptr ? m_buffer->Get(bufferIndex) : nullptr;
    LoadFields(record, fileRecordIndex, handlerIndex);
}

void CLoader::LoadItem(CDataVector* record, int fileRecordIndex)
{
    LoadFields(record, fileRecordIndex, kWholeRecord);
}

void CLoader::SelectFields(int handlerIndex)
{
    m_fieldIndices.resize(static_cast<std::size_t>(m_fields.count));
    m_fieldsSelected.assign(static_cast<std::size_t>(m_fields.count), false);
    for (int i = 0; i < m_fields.count; ++i) {
        const CLoaderField* field = m_fields.items[i];
        m_fieldIndices[i] = field != nullptr ? field->GetIndex() : -1;
        if (field == nullptr || (handlerIndex != kWholeRecord && field->GetIndex() != handlerIndex))
            continue;
        m_fieldsSelected[i] = true;
        // A signal made from its channel's raw values needs them, whichever signal's field reads them.
        const int channel = m_boundChannelPositions[static_cast<std::size_t>(i)];
        if (channel >= 0)
            m_fieldsSelected[static_cast<std::size_t>(channel)] = true;
    }
}

void CLoader::LoadFields(CDataVector* record, int fileRecordIndex, int handlerIndex)
{
    if (record == nullptr)
        return;
    SelectFields(handlerIndex);
    // Which signals the record lacks is decided before any field reads: the fields of one signal (its
    // channel's raw values, then its values) load together. The ranges are asked and extended once a record,
    // not once a field: a GUI's range loads thousands of records.
    if (m_state != nullptr)
        m_state->ContainsEach(m_fieldIndices, fileRecordIndex, m_fieldsHeld);
    else
        m_fieldsHeld.assign(m_fieldIndices.size(), false);
    m_valuesLoaded.clear();
    for (int i = 0; i < m_fields.count; ++i) {
        if (!m_fieldsSelected[i] || m_fieldsHeld[i])
            continue;
        CLoaderField* field = m_fields.items[i];
        // Only values read from the measurement's files become valid: a signal that was not stored, or a
        // file that ends before the record, leaves the signal without a value there.
        if (field->Load(record, fileRecordIndex) && field->GivesSignalValues())
            m_valuesLoaded.push_back(field->GetIndex());
    }
    if (m_state != nullptr && !m_valuesLoaded.empty())
        m_state->ExtendEach(m_valuesLoaded, fileRecordIndex);
}

void CLoader::LoadNext(CDataVector* record)
{
    if (record == nullptr)
        return;
    // A measurement that stored nothing this loader reads has no next record: a replay of it ends at once
    // instead of producing empty records for ever.
    if (GetFieldCount() == 0)
        throw ZavLoaderNoDataWarning();
    // The fields before the one whose read failed have moved on to their next record: what they read from
    // then on belongs to other steps than the others' records, so nothing more is read in sequence.
    if (m_failedReadInSequence)
        throw ZavLoaderException("Loader - LoadNext - the stored records are no longer read in step after a read "
                                 "that failed",
                                 *m_failedReadInSequence);
    for (int i = 0; i < m_fields.count; ++i) {
        CLoaderField* field = m_fields.items[i];
        bool loaded = true;
        try {
            loaded = field == nullptr || field->LoadNext(record);
        } catch (const Poco::Exception& e) {
            m_failedReadInSequence.reset(e.clone());
            throw;
        }
        if (!loaded)
            throw ZavLoaderNoDataWarning();
    }
}

void CLoader::LoadNextAt(int bufferIndex)
{
    LoadNext(m_buffer != nullptr ? m_buffer->Get(bufferIndex) : nullptr);
}

int CLoader::GetRecordsInSequence() const
{
    int fewest = -1;
    for (int i = 0; i < m_fields.count; ++i) {
        const CLoaderField* field = m_fields.items[i];
        if (field != nullptr && field->ReadsStoredFile())
            fewest = fewest < 0 ? field->GetRecordCount() : std::min(fewest, static_cast<int>(field->GetRecordCount()));
    }
    return std::max(0, fewest);
}

int CLoader::GetRecordCount() const
{
    // The steps are those the signal files hold; channel files may hold a step more (they are written first),
    // which is no step of the measurement. A measurement that kept only channels has their steps.
    int count = 0;
    int signalFileCount = -1;
    for (int i = 0; i < m_fields.count; ++i) {
        const CLoaderField* field = m_fields.items[i];
        if (field == nullptr)
            continue;
        count = std::max(count, static_cast<int>(field->GetRecordCount()));
        if (field->ReadsSignalFile())
            signalFileCount = std::max(signalFileCount, static_cast<int>(field->GetRecordCount()));
    }
    return signalFileCount >= 0 ? signalFileCount : count;
}
