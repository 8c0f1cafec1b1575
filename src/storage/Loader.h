// The loader of a domain: reads a stored measurement back into the domain's data-vector buffer — each
// signal's values from its signal file, each channel's raw values from its channel file — and the stored
// events into the event buffer, through one loader field per stored stream. Records are read by index
// (the domain's Load, for the GUI in evaluation mode) or one after another (the replay resampler), which
// raises ZavLoaderNoDataWarning when a file runs out. Only the data thread uses a loader.
#pragma once

#include "LoaderBase.h"

#include "core/ObjectCollection.h"
#include "datafiles/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Poco {
class Exception;
class Logger;
}

class CDataModel;
class CDataVector;
class CDataVectorBuffer;
class CDataVectorBufferState;
class CDataVectorInfo;
class CDomain;
class CEventFactory;
class CLoaderChannel;
class CLoaderField;
class CLoaderSignal;
class CSignal;
class CLoaderSignalEvent;
class CUnreadEvents;

namespace UnstoredGuiEvents {
class CFinder;
struct S_Unstored;
}  // namespace UnstoredGuiEvents

class CLoader : public CLoaderBase {
public:
    CLoader();
    ~CLoader() override;
    CLoader(const CLoader&) = delete;
    CLoader& operator=(const CLoader&) = delete;

    // Makes and opens the fields and loads the stored events; failures raise ZavLoaderException
    // "CLoader::Start" with the cause nested.
    virtual void Start();
    // Closes every field of the collection.
    virtual void Stop();
    // Clears every link and sets the three flags.
    virtual void Reset();
    // A null argument raises ZavLoaderException "Loader - init - incorrect inicialization!".
    virtual void Init(CDataModel* dataModel, CDataVectorBuffer* buffer);
    virtual void SetEventBuffer(CDataVectorBuffer* eventBuffer);
    virtual void SetEventFactory(CEventFactory* factory);
    virtual void SetDataDir(const std::string& dataDir) { m_dataDir = dataDir; }
    // Taking effect at the next Start.
    virtual void SetFlags(bool loadChannels, bool loadSignals, bool loadEvents);
    // Whether Start opens a measurement with every signal whose files are whole: a data file that cannot be
    // read leaves the signals read through it without values, and a file that holds fewer steps than the
    // measurement leaves them without values from there on; the operator is told which file and which
    // signals. Otherwise a file that cannot be read fails the start.
    void SetOpenWithDamagedFiles(bool open) { m_openWithDamagedFiles = open; }
    // Whether a file that is there and cannot be opened or read (DataFile::UnreadFileIn: a read or an open that
    // fails, a FIFO or a directory under its name) fails the start even where damaged files are opened without:
    // for a reader that must not give figures of a file it could not read.
    void SetFailedReadsFailTheStart(bool fail) { m_failedReadsFailTheStart = fail; }
    // Whether a file whose events LoadEvents leaves out is kept beside it under another name, in the data
    // model's staged set: for a replay, which writes the events anew without them.
    void SetKeepFilesOfUnreadEvents(bool keep) { m_keepFilesOfUnreadEvents = keep; }
    // Whether LoadStoredEvents tells the operator of the GUI's events that the GUI's event file holds and events.xml
    // lacks, which a replay gives back (UnstoredGuiEvents): for an open, which serves events.xml alone. A GUI event
    // file that cannot be read is told as any other stored file (SetOpenWithDamagedFiles, SetFailedReadsFailTheStart).
    void SetTellUnstoredGuiEvents(bool tell) { m_tellUnstoredGuiEvents = tell; }
    // Fills the record from the file record of that index with every field whose range does not hold it.
    virtual void LoadItem(CDataVector* record, int fileRecordIndex);
    virtual void LoadIndex(int bufferIndex, int fileRecordIndex);
    // LoadIndex for one signal alone: the fields of the handler of that index in the buffer state, and the
    // channel fields their values are made from. A GUI that draws one signal then reads that signal's files
    // only; the other signals of the record load when they are asked for, as their ranges do not hold it.
    virtual void LoadSignalIndex(int bufferIndex, int fileRecordIndex, int handlerIndex);
    virtual void LoadNextInto(CDataVector* record) { LoadNext(record); }
    virtual void LoadNextAt(int bufferIndex);
    virtual std::string GetDataDir() const { return m_dataDir; }
    // The path to read the stored file of this name in the data directory from: where the data model's view
    // of a folder that could not be settled says so, the file's staged "<name>.tmp" (the counterpart of the
    // saver's PathToWrite). A name that leaves the data directory raises Poco::PathSyntaxException.
    virtual std::string PathToRead(const std::string& fileName) const;
    // The file PathToRead names, opened to read: by its name in the stored folder that the data model reached
    // and holds, when that is the data directory (a replay's, or the measurement opened), so that a folder
    // swapped in since leads no read elsewhere; else by its path. Failures name the path.
    virtual CFileDescriptor OpenToRead(const std::string& fileName) const;
    // The whole content of the file OpenToRead opens.
    std::string ReadWhole(const std::string& fileName) const;
    virtual CDataModel* GetDataModel() const { return m_dataModel; }
    virtual void SetDomain(CDomain* domain) { m_domain = domain; }
    virtual CDomain* GetDomain() const { return m_domain; }
    // The domain's name; empty without domain.
    virtual std::string GetName() const;
    // The largest record count of the signal files; without signal files the largest of every field (counts
    // below 0 ignored); 0 when there is none.
    virtual int GetRecordCount() const;
    // The records LoadNext reads one after the other before a file runs out: the fewest that a file read in sequence
    // holds whole (a channel file may hold a step more than another, or a record cut short); 0 without such a file.
    int GetRecordsInSequence() const;
    virtual void CreateFields();
    // Deletes every field and the event field; the collection is left empty with capacity 0.
    virtual void ClearFields();
    // Reads the next record of every field into the record; ZavLoaderNoDataWarning when a field has none. A
    // read that fails is raised, and so is every later call until the next Start: the fields no longer stand
    // at one step.
    virtual void LoadNext(CDataVector* record);
    // Reads the stored events of the field into the event buffer, in stored order from index 0. An event that
    // cannot be read is left out, named in the log, and the operator is told once per file. A file that cannot
    // be read fails the start, or where the measurement opens with damaged files, leaves it without the
    // file's events, told to the operator.
    virtual void LoadEvents(CDataVectorBuffer* eventBuffer, CLoaderSignalEvent* eventField);
    virtual void LoadStoredEvents();
    // Marks every event the buffer holds as valid, so that its held range covers them.
    static void MarkEventsHeld(CDataVectorBuffer* eventBuffer);

    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    virtual Poco::Logger& GetLogger();

    int GetFieldCount() const { return m_fields.count; }
    CLoaderField* GetField(int index) const { return m_fields.GetAt(index); }
    CLoaderSignalEvent* GetEventField() const { return m_eventField.get(); }
    CEventFactory* GetEventFactory() const { return m_eventFactory; }

protected:
    // Every field of the record, for LoadFields.
    static constexpr int kWholeRecord = -2;

    // Appends a field; boundChannelPosition: the position of the channel field its values are made from.
    void AddField(CLoaderField* field, int boundChannelPosition = -1);
    int PositionOf(const CLoaderField* field) const;
    // Marks the fields of the handler (kWholeRecord: every field) and their channel fields in m_fieldsSelected.
    void SelectFields(int handlerIndex);
    // Fills the record from the file record with the selected fields whose range does not hold it.
    void LoadFields(CDataVector* record, int fileRecordIndex, int handlerIndex);
    // The channel field of that channel; null when there is none yet.
    CLoaderChannel* FindChannelField(const std::string& channelName) const;
    // The field of a signal's values: bound to the field of its channel's raw values where the signal's values
    // come from them (the same place, or made by calibration when the signal's own values were not stored).
    std::unique_ptr<CLoaderSignal> NewSignalField(CSignal& signal, CLoaderChannel* channelField, int index);
    // Whether the save mask gives the signal a signal file of its own.
    static bool StoresOwnValues(const CSignal& signal);
    // Opens the field at that position; false when its file cannot be read and the measurement opens without it.
    bool OpenField(int position);
    // Whether the start opens the measurement without a file that failed so: else the failure fails the start.
    bool OpensWithout(const Poco::Exception& failure) const;
    // Tells the operator of every file that holds fewer steps than the measurement.
    void TellShortFiles();
    // Which signals the field at that position reads the values of, as the operator is told.
    std::string SignalsWithoutValue(int position) const;
    static bool IsChannelField(const CLoaderField& field);
    // The file's name without its folder.
    static std::string StoredName(const CLoaderField& field);
    // A warning in the log and a notification for the operator.
    void TellOperator(const std::string& text, const std::string& detail);
    // Reads the field's next stored event into the next record of the buffer, which beforeCommit (where given) may
    // change before any reader sees it; false, the record given back, at the end of the file.
    bool LoadNextEvent(CDataVectorBuffer& eventBuffer, CLoaderSignalEvent& eventField,
                       const std::function<void(CDataVector& event)>& beforeCommit = nullptr);
    // Whether the ring holds an event in each of its records: a further reservation gives the oldest up.
    static bool HoldsAsManyAsItHasRecords(const CDataVectorBuffer& eventBuffer);
    // LoadNextEvent into a full ring: the event is read before a record is reserved for it.
    bool LoadNextEventIntoAFullRing(CDataVectorBuffer& eventBuffer, CLoaderSignalEvent& eventField,
                                    const std::function<void(CDataVector& event)>& beforeCommit);
    // A file of events that cannot be read: it fails the start ("Loader - LoadEvent - cannot load events!" with
    // the cause), or where the measurement opens with damaged files, the measurement opens without its events and
    // the operator is told. The field is closed.
    void LeaveOutUnreadableEventFile(CDataVectorBuffer& eventBuffer, CLoaderSignalEvent& eventField,
                                     const Poco::Exception& failure);
    // LoadEvents, each event read handed to eachEvent (where given) before any reader sees it, whether the buffer
    // keeps it or gives it up later; false where the file is left out (or there is none to read).
    bool ReadEvents(CDataVectorBuffer* eventBuffer, CLoaderSignalEvent* eventField,
                    const std::function<void(CDataVector& event)>& eachEvent);
    // Tells of the events of a file that LoadEvents left out, and keeps the file where asked to.
    // Tells the events of the file that the buffer could not hold beside the newest.
    void TellEventsBeyondTheBuffer(const CDataVectorBuffer& eventBuffer, const CLoaderSignalEvent& eventField);
    // Reads every record of the GUI's event file (its name given) into a finder of those whose events events.xml
    // lacks; null where the measurement has no such file, or it cannot be read and the operator is told so.
    std::unique_ptr<UnstoredGuiEvents::CFinder> ReadGuiEventRecords(std::string& name);
    // Tells of the GUI's events that events.xml lacks (see SetTellUnstoredGuiEvents).
    void TellUnstoredGuiEvents(const std::string& guiEventFile, const UnstoredGuiEvents::S_Unstored& unstored);
    void TellUnreadEvents(const CUnreadEvents& unread);

    Poco::Logger* m_logger = nullptr;
    CDomain* m_domain = nullptr;
    CDataModel* m_dataModel = nullptr;
    CDataVectorBuffer* m_buffer = nullptr;
    CDataVectorInfo* m_info = nullptr;
    CDataVectorBufferState* m_state = nullptr;
    CDataVectorBuffer* m_eventBuffer = nullptr;
    CDataVectorInfo* m_eventInfo = nullptr;
    CEventFactory* m_eventFactory = nullptr;
    int32_t m_fieldCapacity = 0;
    CObjectCollection<CLoaderField> m_fields;
    std::unique_ptr<CLoaderSignalEvent> m_eventField;
    std::string m_dataDir;
    // Per field, the position of the channel field its values are made from; -1 for none.
    std::vector<int> m_boundChannelPositions;
    // For the record being loaded (kept to spare allocations per record): each field's handler index, whether
    // it is to load, whether the record holds its values already, and the handler indices whose values were
    // loaded.
    std::vector<int> m_fieldIndices;
    std::vector<bool> m_fieldsSelected;
    std::vector<bool> m_fieldsHeld;
    std::vector<int> m_valuesLoaded;
    bool m_loadChannels = true;
    bool m_loadEvents = true;
    bool m_loadSignals = true;
    bool m_openWithDamagedFiles = false;
    bool m_failedReadsFailTheStart = false;
    bool m_keepFilesOfUnreadEvents = false;
    bool m_tellUnstoredGuiEvents = false;
    // The read that failed in LoadNext since Start; null while none has.
    std::unique_ptr<Poco::Exception> m_failedReadInSequence;
};
