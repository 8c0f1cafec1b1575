/*
 * Writes a domain's records to disk step by step, with one field object for each stored stream of
 * signal values, signal text, raw channel values or events. Start prepares the folder, checks the
 * free space and creates the fields, the header and the files; Process then saves a record when
 * the ring is about to give it up, and Stop writes the rest and closes the files. A step counts as
 * whole only once its record is saved in the fields and flushed, and this mark is what a failed
 * live run is cut back to. Files go to the held run folder, to the data model's staged set for a
 * rewrite, or to a plain path, and each method that creates or opens one chooses in that order.
 */
#include "Saver.h"

#include "fields/SaverChannel.h"
#include "fields/SaverField.h"
#include "fields/SaverSignal.h"
#include "fields/SaverSignalEvent.h"
#include "fields/SaverSignalText.h"
#include "fields/StoragePath.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/RunFolder.h"
#include "model/Channel.h"
#include "model/Configuration.h"
#include "model/DataModel.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "platform/FreeDiskSpace.h"
#include "processing/Domain.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Path.h>

#include <chrono>
#include <vector>

namespace {

// Tested against the index of the last saved record, so the space is looked at after records 0,
// 100, 200 and so on, not by time.
const int kSpaceCheckEveryRecords = 100;
const char* const kHeaderFileName = "header.xml";
// Must stay equal to what KeepOriginal and KeepOriginalIn derive from the header's name by
// changing its extension to "ori", since the staged branch of CreateHeaderFile uses this constant
// instead.
const char* const kFirstHeaderFileName = "header.ori";

// Told by the object's type; a null field counts as no channel field.
bool IsChannelField(const CSaverField* field)
{
    return dynamic_cast<const CSaverChannel*>(field) != nullptr;
}

}  // namespace

CSaver::CSaver() = default;

// The collection holds plain pointers, so the fields have to be deleted here; the data model and
// the buffers are only linked and stay with their owners.
CSaver::~CSaver()
{
    ClearFields();
}

// Drops the links without deleting what they point to and turns all three save flags on again.
// Init has to run again before the next Start, which refuses to run without a data model; without
// a new SetEventBuffer, events are silently not stored.
void CSaver::Reset()
{
    CSaverBase::Reset();
    m_logger = nullptr;
    m_domain = nullptr;
    m_dataModel = nullptr;
    m_buffer = nullptr;
    m_info = nullptr;
    m_state = nullptr;
    m_eventBuffer = nullptr;
    m_eventInfo = nullptr;
    m_fieldCapacity = 0;
    m_dataDir.clear();
    m_saveChannels = m_saveEvents = m_saveSignals = true;
    m_warningGiven = false;
    m_staging = m_runComplete = false;
}

// Looks the logger up at first use and keeps the pointer until Reset.
Poco::Logger& CSaver::GetLogger()
{
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}

// Takes the record layout from the buffer, so the layout must exist by now. A missing state is
// accepted here, but Process then saves nothing.
void CSaver::Init(CDataModel* dataModel, CDataVectorBuffer* buffer)
{
    if (dataModel == nullptr || buffer == nullptr)
        throw ZavSaverException("Saver - init - incorrect inicialization!");
    try {
        m_dataModel = dataModel;
        m_buffer = buffer;
        m_info = buffer->GetInfo();
        m_state = buffer->GetState();
        if (m_info == nullptr)
            throw ZavSaverException("Saver - init - the buffer has no record layout");
        // Each handler yields at most three fields (signal, text, channel) and the events one
        // more: 4 handlers give room for 13.
        m_fieldCapacity = 3 * m_info->GetCount() + 1;
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("CSaver::Init - error during initialization ...", e);
    }
}

void CSaver::SetEventBuffer(CDataVectorBuffer* eventBuffer)
{
    if (eventBuffer == nullptr)
        throw ZavSaverException("Saver - event - incorrect inicialization!");
    m_eventBuffer = eventBuffer;
    m_eventInfo = eventBuffer->GetInfo();
}

// The flags are read when the fields are made, so a change during a run has no effect before the
// next Start.
void CSaver::SetFlags(bool saveChannels, bool saveSignals, bool saveEvents)
{
    m_saveChannels = saveChannels;
    m_saveSignals = saveSignals;
    m_saveEvents = saveEvents;
}

// Points into the data model, so it is valid only as long as the model; null before Init, which
// callers have to check.
CConfiguration* CSaver::GetConfiguration() const
{
    return m_dataModel != nullptr ? &m_dataModel->Configuration : nullptr;
}

std::string CSaver::GetName() const
{
    return m_domain != nullptr ? m_domain->GetName() : "";
}

std::string CSaver::GetMeasurementName() const
{
    return m_dataModel != nullptr ? m_dataModel->GetMeasurementName() : "";
}

// Fields ----------------------------------------------------------------------------------------------------

void CSaver::AddField(CSaverField* field)
{
    try {
        m_fields.Add(field);
    } catch (...) {
        // Callers have already released their unique_ptr, so the field would leak if it were not
        // deleted when Add throws.
        delete field;
        throw;
    }
}

bool CSaver::HasFieldNamed(const std::string& name) const
{
    return FindByName(m_fields, name) != nullptr;
}

// Deletes the fields before emptying the collection; any pointer obtained from it earlier is
// invalid afterwards.
void CSaver::ClearFields()
{
    for (int i = 0; i < m_fields.count; ++i)
        delete m_fields.items[i];
    m_fields.Clear();
}

// Builds the fields anew from the record layout, so a second Start does not add to those of the
// first. For each handler that has a signal it adds the value field, the text field and, where
// needed, the channel field; the event field comes last.
void CSaver::CreateFields()
{
    if (m_fields.count > 0 || m_fields.capacity > 0)
        ClearFields();
    m_fields.SetCapacity(m_fieldCapacity);
    const int handlerCount = m_info != nullptr ? m_info->GetCount() : 0;
    for (int h = 0; h < handlerCount; ++h) {
        // Layout entries of another type, or without a signal, have nothing to store and are
        // passed over.
        auto* handler = dynamic_cast<CSignalDataHandler*>(m_info->GetAt(h));
        if (handler == nullptr || handler->GetSignal() == nullptr)
            continue;
        CSignal* signal = handler->GetSignal();
        // The index ties the field to its signal's place in the buffer state. With -1, as when
        // there is no state, SaveItem writes the field without asking how far the state has come.
        const int index = m_state != nullptr ? m_state->IndexOf(signal->GetSymbol()) : -1;
        if (m_saveSignals) {
            auto signalField = std::make_unique<CSaverSignal>();
            signalField->Init(this, signal);
            signalField->SetIndex(index);
            AddField(signalField.release());
            auto textField = std::make_unique<CSaverSignalText>();
            textField->Init(this, signal);
            textField->SetIndex(index);
            AddField(textField.release());
        }
        // Several signals may be made from one channel: a channel whose name a field already bears
        // gets no second field, so its raw values are not written twice.
        if (m_saveChannels && signal->GetChannel() != nullptr && !HasFieldNamed(signal->GetChannel()->GetName())) {
            auto channelField = std::make_unique<CSaverChannel>();
            channelField->Init(this, signal);
            channelField->SetIndex(index);
            AddField(channelField.release());
        }
    }
    CreateEventFields(true);
}

// Adds nothing when events are switched off or no event buffer was set; neither is an error.
void CSaver::CreateEventFields(bool perRecordMode)
{
    if (!m_saveEvents || m_eventBuffer == nullptr)
        return;
    CSignal* signal = m_dataModel->FindSignal("events");
    // Events asked for without their signal would be lost without a word.
    if (signal == nullptr)
        throw ZavSaverException("Saver - event - the data model has no signal 'events'!");
    auto field = std::make_unique<CSaverSignalEvent>();
    field->Init(this, signal, false, true, perRecordMode, GetName());
    field->SetEventBuffer(m_eventBuffer);
    AddField(field.release());
}

// Run ---------------------------------------------------------------------------------------------------------

void CSaver::CreateDataDir()
{
    // The folder of an earlier run must be let go first, or the file methods below, which ask for
    // it before anything else, would still write there.
    m_runFolder.reset();
    if (m_staging) {
        // A rewrite makes no folder: it stages in the stored folder that the replay reached when it started.
        const std::shared_ptr<const CRunFolder> stored = m_dataModel->GetStagedFiles().GetFolder();
        if (stored == nullptr)
            throw ZavSaverException("CSaver::CreateDataDir - no stored folder is held for the rewrite");
        m_dataDir = stored->Path();
        return;
    }
    try {
        m_dataDir = m_dataModel->CreateMeasurementFolder();
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("CSaver::CreateDataDir - cannot create data directory", e);
    }
    // A live run writes through the folder it made.
    const std::shared_ptr<const CRunFolder> runFolder = m_dataModel->GetRunFolder();
    // The held folder is used only if it is the very directory just made; otherwise the files are
    // created by path.
    if (runFolder != nullptr && runFolder->IsAt(m_dataDir))
        m_runFolder = runFolder;
}

std::string CSaver::RewrittenFolder() const
{
    // Held from the replay's start on: a run whose start failed before the saver reached it names it too.
    const std::shared_ptr<const CRunFolder> stored =
        m_dataModel != nullptr ? m_dataModel->GetStagedFiles().GetFolder() : nullptr;
    return stored != nullptr ? stored->Path() : m_dataDir;
}

// A staged run has no run folder, because CreateDataDir clears it, so the first two branches
// cannot compete. The last one is reached only unstaged, where PathToWrite gives the plain path.
CFileDescriptor CSaver::CreateFileToWrite(const std::string& fileName)
{
    if (m_runFolder != nullptr)
        return m_runFolder->CreateNew(fileName);
    if (m_staging)
        return m_dataModel->GetStagedFiles().CreateNew(fileName);
    return DataFile::CreateNew(PathToWrite(fileName));
}

// Keeps the same order of choices as CreateFileToWrite, so a file is opened again in the place
// where it was created. Both have to be changed together.
CFileDescriptor CSaver::OpenOwnFile(const std::string& fileName, int extraFlags)
{
    if (m_runFolder != nullptr)
        return m_runFolder->OpenOwnToChange(fileName, extraFlags);
    if (m_staging)
        return m_dataModel->GetStagedFiles().OpenOwnToChange(fileName, extraFlags);
    return DataFile::OpenOwnToChange(PathToWrite(fileName), extraFlags);
}

// Starts a run from clean counters and failures. In a staged run a failure on the way abandons the
// staged files; in a live run what was created up to then is left in the folder.
void CSaver::Start()
{
    m_warningGiven = false;
    // Whoever marks the run as complete has to do so after this point; a staged run that is not
    // marked is thrown away by Stop.
    m_runComplete = false;
    m_writeFailed = false;
    m_wholeSteps = 0;
    m_writeFailures.clear();
    m_firstFailure.reset();
    try {
        if (m_dataModel == nullptr)
            throw ZavSaverException("Saver - init - incorrect inicialization!");
        // Comes before the space check, which measures the disk that holds m_dataDir.
        CreateDataDir();
        std::string text;
        if (!CheckDiskSpace("Init", text))
            throw ZavSaverException(Poco::format("Not enough disk space before MeasurementStart;%s (<InitSpace> "
                                                 "of %s asks for the requested space)",
                                                 text, m_dataModel->GetCfgZavPath()));
        CreateFields();
        CreateHeaderFile();
        for (int i = 0; i < m_fields.count; ++i)
            if (m_fields.items[i] != nullptr)
                m_fields.items[i]->CreateFile();
        // Sets the first mark on the newly created files, so that a failure in the very first step
        // has a state to be cut back to, with 0 whole steps.
        MarkFieldsWhole();
        // No record is saved yet: the first one to write is index 0, both for Process and for the
        // loop in Stop.
        m_lastSavedIndex = -1;
    } catch (const Poco::Exception& e) {
        if (m_staging)
            RemoveStagedFiles();
        throw ZavSaverException("CSaver::Start", e);
    }
}

// Gives the path in the data directory, or in a staged run the one that the staged set returns for
// the name. Writers should ask here instead of joining m_dataDir themselves, or a rewrite would
// touch the stored files.
std::string CSaver::PathToWrite(const std::string& fileName)
{
    const std::string path = StoragePath::Join(m_dataDir, fileName);
    if (!m_staging)
        return path;
    return m_dataModel->GetStagedFiles().Stage(fileName);
}

// Saves one step at most for each call, so it has to be called each time the buffer moves on.
// After a failed write it does nothing more; the failure is raised again by Stop.
void CSaver::Process()
{
    if (m_buffer == nullptr || m_dataModel == nullptr || m_info == nullptr || m_state == nullptr ||
        m_fields.count == 0 || m_writeFailed)
        return;
    const int first = m_buffer->GetFirst();
    const int last = m_buffer->GetLast();
    const int count = m_buffer->GetCount();
    // Waits until the ring is full and then saves its oldest record. With 10 records nothing is
    // saved while last is 8; at last 9 and first 0 record 0 is written, at last 10 and first 1
    // record 1. The second condition keeps a record from being written twice when first has not
    // moved.
    if (last >= count - 1 && m_lastSavedIndex < first)
        SaveStep(first);
    if (m_lastSavedIndex >= 0 && m_lastSavedIndex % kSpaceCheckEveryRecords == 0) {
        std::string text;
        // Raising here does not set m_writeFailed, so Stop still tries to write the records that
        // remain in the buffer.
        if (!CheckDiskSpace("Warn", text))
            throw ZavSaverException(Poco::format("Low disk space limit during Measurement;%s", text));
    }
}

void CSaver::SaveItem(int index)
{
    CDataVector* record = m_buffer != nullptr ? m_buffer->Get(index) : nullptr;
    // Set before anything can fail or return: a missing or refused record counts as dealt with and
    // is not tried again, neither by Process nor by Stop.
    m_lastSavedIndex = index;
    if (record == nullptr)
        return;
    // A field with an index is written only if the state's highest held index reaches this record.
    // With maxTo 40, record 41 is written only to the fields whose index is -1.
    const int maxTo = m_state != nullptr ? m_state->GetMaxTo() : -1;
    for (int i = 0; i < m_fields.count; ++i) {
        CSaverField* field = m_fields.items[i];
        if (field != nullptr && (field->GetIndex() == -1 || maxTo >= index)) {
            field->Save(record, m_info);
            // Turns a write that failed into an exception at once, before the step can be flushed
            // and marked as whole.
            field->RequireWritten();
        }
    }
}

void CSaver::FlushFields()
{
    // The channel files first: a step that a signal file holds is then in every channel file, also when the
    // core is killed between two flushes, so a replay of the channels never ends before the signals.
    for (const bool channels : {true, false})
        for (int i = 0; i < m_fields.count; ++i)
            if (m_fields.items[i] != nullptr && IsChannelField(m_fields.items[i]) == channels)
                m_fields.items[i]->Flush();
}

// Saves, flushes and marks in this order: if one of the first two throws, the marks still stand at
// the step before, which is where CutFieldsToWhole returns to.
void CSaver::SaveStep(int index)
{
    if (m_writeFailed)
        return;
    try {
        // Asked before saving, because an index without a record passes through without an error
        // but must not raise the number of steps reported to the operator.
        const bool holdsRecord = m_buffer != nullptr && m_buffer->Get(index) != nullptr;
        SaveItem(index);
        FlushFields();
        MarkFieldsWhole();
        if (holdsRecord)
            ++m_wholeSteps;
    } catch (const Poco::Exception& e) {
        // A file that failed holds part of the step at most: nothing more is written, and Stop cuts every
        // file back to the step before. A record a field refuses (an event too long) leaves the files able
        // to take the steps that follow.
        if (AnyFieldFailedWrite()) {
            m_writeFailed = true;
            KeepFailure(e);
        }
        throw;
    }
}

// Tells a failed file from a refused record: both arrive as exceptions in SaveStep, but only the
// first ends the writing there.
bool CSaver::AnyFieldFailedWrite() const
{
    for (int i = 0; i < m_fields.count; ++i)
        if (m_fields.items[i] != nullptr && m_fields.items[i]->HasFailedWrite())
            return true;
    return false;
}

// Call it only when every field holds the same steps and all are flushed, since the marks are what
// makes the files end together after a failure.
void CSaver::MarkFieldsWhole()
{
    for (int i = 0; i < m_fields.count; ++i)
        if (m_fields.items[i] != nullptr)
            m_fields.items[i]->MarkWhole();
}

// Collects the text of each failure for the operator, and a clone of the first as the nested
// cause, because the caught exception itself does not outlive its catch block.
void CSaver::KeepFailure(const Poco::Exception& failure)
{
    m_writeFailures.push_back(CDataModel::MessageForNotification(failure));
    if (!m_firstFailure)
        m_firstFailure.reset(failure.clone());
}

// Each field has its own try, so one file that cannot be cut does not keep the others from being
// cut. New failures join the list, so this has to run before RaiseStopFailure.
void CSaver::CutFieldsToWhole()
{
    for (int i = 0; i < m_fields.count; ++i) {
        try {
            if (m_fields.items[i] != nullptr)
                m_fields.items[i]->CutToWhole();
        } catch (const Poco::Exception& e) {
            KeepFailure(e);
        }
    }
}

// Needs at least one kept failure, as the first one is dereferenced; Stop makes sure of this by
// looking at m_writeFailures, which KeepFailure fills along with it. The staged text names no step
// count, because the staged files are gone by then.
void CSaver::RaiseStopFailure()
{
    std::string causes;
    for (const std::string& failure : m_writeFailures)
        causes += (causes.empty() ? "" : "; ") + failure;
    const std::unique_ptr<Poco::Exception> first = std::move(m_firstFailure);
    // Code 1: the operator reads this text, which names every failure, and not only the first one's.
    if (m_staging)
        throw ZavSaverException(causes, *first, 1);
    throw ZavSaverException(Poco::format("Saver - Stop - every file of %s ends after the first %d steps, which all "
                                         "of them hold whole; %s",
                                         m_dataDir, m_wholeSteps, causes),
                            *first, 1);
}

// Writes what Process left in the buffer, closes the files and settles what becomes of them. A
// failed live run is cut to its whole steps, a failed or unfinished staged run is abandoned, and a
// complete staged run is left to the data model.
void CSaver::Stop()
{
    const int last = m_buffer != nullptr ? m_buffer->GetLast() : -1;
    const auto started = std::chrono::steady_clock::now();
    GetLogger().notice(Poco::format("Saver '%s': DataBuffer flushing ....", GetName()));
    // A staged run that did not reach its end is thrown away: its last records would be written in vain.
    const bool discard = m_staging && !m_runComplete;
    // A write or close that fails (a full disk) still lets every file close; then every file is cut back
    // to the steps all of them hold whole, and each failure is raised.
    try {
        // Takes up where Process ended: with record 41 saved last and 50 the newest, it writes 42
        // to 50.
        for (int i = m_lastSavedIndex + 1; !discard && !m_writeFailed && i <= last; ++i)
            SaveStep(i);
    } catch (const Poco::Exception& e) {
        // A refused record ends the stop's writing too: the files are cut to the steps before it.
        if (!m_writeFailed) {
            m_writeFailed = true;
            KeepFailure(e);
        }
    }
    try {
        CSaverField::FinishEach(std::vector<CSaverField*>(m_fields.items, m_fields.items + m_fields.count));
    } catch (const Poco::Exception& e) {
        KeepFailure(e);
    }
    // Covers failures from Process as well as those of this call, since the list is emptied only
    // by Start: a write error already raised during the run makes Stop raise too.
    const bool failed = !m_writeFailures.empty();
    if (failed && !m_staging)
        CutFieldsToWhole();
    // Must come after the fields have closed their files. Staged files are not cut first, as none
    // of them is kept.
    if (m_staging && (discard || failed))
        RemoveStagedFiles();
    // The run's files are closed and cut: its folder is held open no longer.
    m_runFolder.reset();
    // Comes before the quiet return for an unfinished run, so that a real failure in such a run is
    // still raised.
    if (failed)
        RaiseStopFailure();
    // A replay stopped before its end (the operator's stop, or the stop after an error already reported)
    // changes nothing, which is no error of its own; a complete one leaves its staged files to the data
    // model, which replaces the stored set with them once every saver of the run has closed its own.
    if (discard) {
        GetLogger().notice(Poco::format(
            "Saver - Stop - the run did not reach its end: the stored files of %s stay as they were",
            RewrittenFolder()));
        return;
    }
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    GetLogger().notice(
        Poco::format("Saver '%s': DataBuffer flushed - %s ms.", GetName(), Poco::NumberFormatter::format(elapsedMs)));
}

void CSaver::SaveEvents()
{
    if (m_eventBuffer == nullptr)
        return;
    try {
        ClearFields();
        m_fields.SetCapacity(m_fieldCapacity);
        CreateEventFields(false);
        Start();
        // An empty range, with first below 0 or beyond last, writes no step.
        for (int i = m_eventBuffer->GetFirst(); i >= 0 && i <= m_eventBuffer->GetLast(); ++i)
            SaveStep(i);
        Stop();
    } catch (const Poco::Exception& e) {
        // Failures reach the caller as ZavRuntimeException with the cause nested, unlike those of
        // Start and Stop, which are raised as ZavSaverException.
        throw ZavRuntimeException("Saver::SaveEvents", e);
    }
}

// Files -----------------------------------------------------------------------------------------------------

void CSaver::CreateHeaderFile()
{
    // Writes the header in the same order of places as the other files: run folder, staged set,
    // path. Wherever it goes, a first copy "header.ori" is made only if there is none yet, so
    // later rewrites leave the earliest header readable.
    try {
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + m_dataModel->CreateHeaderXml();
        if (m_runFolder != nullptr) {
            m_runFolder->WriteNew(kHeaderFileName, text);
            KeepOriginalIn(*m_runFolder, kHeaderFileName);
            return;
        }
        if (m_staging) {
            // A staged header becomes the stored one only at the end of the run, and so does its first copy.
            CStagedFileSet& staged = m_dataModel->GetStagedFiles();
            staged.WriteNew(kHeaderFileName, text);
            // The look goes to the stored folder, not to the staged set: a copy that already lies
            // there must not be replaced when the staged files take the place of the stored ones.
            if (staged.FolderAt(m_dataDir).IsFree(kFirstHeaderFileName))
                staged.WriteNew(kFirstHeaderFileName, text);
            return;
        }
        const std::string path = PathToWrite(kHeaderFileName);
        DataFile::WriteNew(path, text);
        KeepOriginal(path);
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("CSaver::CreateHeaderFile - cannot create Header.xml file!", e);
    }
}

// Names no file: it concerns the data model's staged set as a whole, not just what this saver
// wrote.
void CSaver::RemoveStagedFiles()
{
    if (m_dataModel != nullptr)
        m_dataModel->GetStagedFiles().Abandon(GetLogger());
}

// Reads the copy's content back from the file, so the file must be written before; "header.xml"
// becomes "header.ori".
void CSaver::KeepOriginal(const std::string& filePath)
{
    Poco::Path copyPath(filePath);
    copyPath.setExtension("ori");
    // The first copy stays whatever holds its name now; a new one is made only where there is none, and a look
    // that fails says neither.
    const std::string copy = copyPath.toString();
    if (DataFile::SeenKindAt(copy) == FolderEntry::Kind::Absent)
        DataFile::WriteNew(copy, DataFile::ReadWhole(filePath));
}

// Does the same as KeepOriginal through the held folder, by name instead of by path.
void CSaver::KeepOriginalIn(const CRunFolder& folder, const std::string& fileName)
{
    Poco::Path copyName(fileName);
    copyName.setExtension("ori");
    if (folder.IsFree(copyName.toString()))
        folder.WriteNew(copyName.toString(), folder.ReadWhole(fileName));
}

// Builds the XML text that describes one data file and returns it without writing anything. The
// sizes are those of a single record, so they do not depend on how long the run lasts.
std::string CSaver::WriteFileHeader(CSaverField* field, bool isSignalFile)
{
    using TextFormat::XmlEscape;
    const CSignal* signal = field->GetSignal();
    const CSignalDataHandler* handler = signal != nullptr ? signal->GetDataHandler() : nullptr;
    // Stays 0 for a field without signal or handler, and the header then states 0 bytes.
    int length = 0;
    if (handler != nullptr)
        length = static_cast<int>(isSignalFile ? handler->GetValueCount() : handler->GetRawCount());
    // 100 values of a type of 4 bytes give 400 bytes for a record.
    const int bytes = length * field->GetTypeSize();
    const char* root = isSignalFile ? "Signal" : "Channel";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // The char pointer is made a std::string because that is the type Poco::format expects for %s.
    text += Poco::format("<%s version=\"1.0\">\r\n", std::string(root));
    text += WriteDescription(field->GetDeviceSN());
    text += "    <Format>\r\n";
    text += Poco::format("        <Bytes>%d</Bytes>\r\n", bytes);
    text += "        <Type>" + XmlEscape(field->GetTypeName()) + "</Type>\r\n";
    text += Poco::format("        <Length>%d</Length>\r\n", length);
    text += "        <Group>" + XmlEscape(GetName()) + "</Group>\r\n";
    text += "        <Name>" + XmlEscape(field->GetSignalName()) + "</Name>\r\n";
    text += "    </Format>\r\n";
    text += Poco::format("</%s>\r\n", std::string(root));
    return text;
}

// Describes the measurement, the device, the software and the boards, for the header of each data
// file. Without a configuration the software and board entries are left out, but the MeasHW
// element is still written, empty. Names and versions are escaped, as they may hold characters
// that XML reserves.
std::string CSaver::WriteDescription(const std::string& deviceSN)
{
    using TextFormat::XmlEscape;
    const CConfiguration* configuration = GetConfiguration();
    const auto software = [](const char* element, const CSWVersion& item) {
        return Poco::format("        <%s version=\"%s\" date=\"%s\" ScmVersion=\"%s\">%s</%s>\r\n", std::string(element),
                            XmlEscape(item.version), XmlEscape(item.date), XmlEscape(item.scmVersion),
                            XmlEscape(item.name), std::string(element));
    };
    std::string text = "     <Description>\r\n";
    text += "        <Identification>" + XmlEscape(GetMeasurementName()) + "</Identification>\r\n";
    text += "        <DeviceSN>" + XmlEscape(deviceSN) + "</DeviceSN>\r\n";
    if (configuration != nullptr)
        text += software("MeasSW", configuration->MeasSW);
    if (configuration != nullptr && !configuration->ProcSW.name.empty())
        text += software("ProcSW", configuration->ProcSW);
    text += "        <MeasHW>\r\n";
    if (configuration != nullptr) {
        for (int i = 0; i < configuration->Boards.count; ++i) {
            const CMeasHWBoard* board = configuration->Boards.items[i];
            if (board == nullptr)
                continue;
            // The detail follows the version in brackets: version 1.2 with detail b7 is written as
            // "1.2 (b7)". Without a detail the brackets are left out too.
            if (!board->versionDetail.empty())
                text += Poco::format("            <BoardSN Name=\"%s\" version=\"%s (%s)\">%s</BoardSN>\r\n",
                                     XmlEscape(board->name), XmlEscape(board->version),
                                     XmlEscape(board->versionDetail), XmlEscape(board->serialNumber));
            else
                text += Poco::format("            <BoardSN Name=\"%s\" version=\"%s\">%s</BoardSN>\r\n",
                                     XmlEscape(board->name), XmlEscape(board->version),
                                     XmlEscape(board->serialNumber));
        }
    }
    text += "        </MeasHW>\r\n";
    if (configuration != nullptr) {
        for (int i = 0; i < configuration->EvalSW.count; ++i)
            if (configuration->EvalSW.items[i] != nullptr)
                text += software("EvalSW", *configuration->EvalSW.items[i]);
    }
    text += "    </Description>\r\n";
    return text;
}

// Disk space -------------------------------------------------------------------------------------------------

uint64_t CSaver::GetFreeDiskSpace() const
{
    // The query takes the directory's bytes as they are; a path that is not found counts as a full disk.
    return Platform::GetFreeDiskSpace(m_dataDir);
}

// Callers append this text to their message after a semicolon, so the whole reads as one list of
// key=value parts.
std::string CSaver::FormatSpaceCheck(const std::string& check, uint64_t freeBytes, uint64_t limit) const
{
    return Poco::format("Check=%s;Path=%s;AvailableSpace=%s;RequestedSpace=%s", check, m_dataDir,
                        Poco::NumberFormatter::format(static_cast<Poco::UInt64>(freeBytes)),
                        Poco::NumberFormatter::format(static_cast<Poco::UInt64>(limit)));
}

// With "Init" compares the free space with InitSpace alone; any other check tests the warning
// limit and then the low limit. Without a configuration all limits are 0 and the check passes.
bool CSaver::CheckDiskSpace(const std::string& check, std::string& text)
{
    const CConfiguration* configuration = GetConfiguration();
    const uint64_t initSpace = configuration != nullptr ? configuration->InitSpace : 0;
    const uint64_t warnSpace = configuration != nullptr ? configuration->WarnSpace : 0;
    const uint64_t lowSpace = configuration != nullptr ? configuration->LowSpace : 0;
    const uint64_t freeBytes = GetFreeDiskSpace();
    text.clear();
    if (check == "Init") {
        text = FormatSpaceCheck("Init", freeBytes, initSpace);
        GetLogger().trace(text);
        return freeBytes >= initSpace;
    }
    // Warns once for each Start and does not fail the check. With WarnSpace 1000 and LowSpace 200,
    // 500 free bytes log one notice and return true, so a text that is not empty is no sign of
    // failure.
    if (freeBytes < warnSpace && !m_warningGiven) {
        m_warningGiven = true;
        text = FormatSpaceCheck("Warn", freeBytes, warnSpace);
        GetLogger().notice(text);
    }
    if (freeBytes >= lowSpace)
        return true;
    // Replaces a warning text set just above, so the caller's exception names the limit that ended
    // the run.
    text = FormatSpaceCheck("Low", freeBytes, lowSpace);
    GetLogger().notice(text);
    return false;
}
