// The saver of a processing domain: writes every record of the domain's data-vector buffer into the
// measurement's data directory through one field per stored stream (signal files, signal text files,
// channel files, the event files), writes header.xml (keeping the first one as header.ori) and watches the
// free disk space before and during the run.
//
// A record is written when it is the oldest of a full ring, in the step that produced the newest record,
// so the files lag the ring by its length; Stop writes the records still held, closes every file and lets go
// of the run's folder.
// Once a write failed (a full disk, a file-size limit) the saver writes no further step; Stop then cuts
// every file back to the last step that all of them hold whole, so that the measurement opens and replays
// with every file ending at the same step, and raises an error that names each file that failed and the
// steps kept. Each written record is handed to the operating system in the step that wrote it, so the
// files of a core that is killed hold every record written until then (the newest ring's worth is in no
// file before Stop). Only the data thread calls a saver (through its domain), and it is also the buffer's only
// producer, so the ring does not move while the saver reads it.
//
// A saver that rewrites a stored measurement (the replay of batch processing and re-evaluation) stages:
// every file goes to a temporary beside the stored one ("<name>.tmp" in the measurement folder), in the
// data model's one set of staged files, which replaces the stored set as a whole once every saver of a run
// marked complete has stopped; any other end removes the temporaries, so a replay that fails or stops
// early leaves every stored file as it was. The set is written through the stored folder that the replay
// reached when it started (CStagedFileSet::Hold), never by a path.
#pragma once

#include "SaverBase.h"

#include "core/ObjectCollection.h"
#include "datafiles/FileDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Poco {
class Exception;
class Logger;
}  // namespace Poco

class CConfiguration;
class CDataModel;
class CDataVectorBuffer;
class CDataVectorBufferState;
class CDataVectorInfo;
class CDomain;
class CRunFolder;
class CSaverField;

class CSaver : public CSaverBase {
public:
    CSaver();
    ~CSaver() override;
    CSaver(const CSaver&) = delete;
    CSaver& operator=(const CSaver&) = delete;

    // Creates the data directory, checks the free space against InitSpace, makes the fields, writes
    // header.xml and creates every field's file. Failures come out as ZavSaverException "CSaver::Start".
    void Start() override;
    // Writes the held records not yet written, then closes every field's file. A staging saver leaves its
    // files to the data model's set when the run was marked complete; otherwise it removes the set's files
    // and logs that the stored files stay as they were.
    void Stop() override;
    // Writes the oldest record of a full ring and flushes every field; every 100th written record checks
    // the free space.
    void Process() override;
    // Back to the constructed state; the fields stay.
    void Reset() override;

    // A null model or buffer raises ZavSaverException "Saver - init - incorrect inicialization!".
    virtual void Init(CDataModel* dataModel, CDataVectorBuffer* buffer);
    // Null raises ZavSaverException "Saver - event - incorrect inicialization!".
    virtual void SetEventBuffer(CDataVectorBuffer* eventBuffer);
    // Taking effect at the next Start.
    virtual void SetFlags(bool saveChannels, bool saveSignals, bool saveEvents);
    // Taking effect at the next Start: the files are written to temporaries that replace the stored files
    // only after a complete run.
    virtual void SetStaging(bool staging) { m_staging = staging; }
    bool IsStaging() const { return m_staging; }
    // The run reached its end: the files of a staging saver may replace the stored ones. Start clears it.
    virtual void MarkRunComplete() { m_runComplete = true; }
    // Where the file of this name is written in the data directory: while staging, the temporary, which is
    // remembered so that Stop puts it in place or removes it.
    virtual std::string PathToWrite(const std::string& fileName);
    // The file of this name made new, and opened again to change it: a live run's through the folder it made
    // (CRunFolder), a staged one through the stored folder the replay holds, whatever their paths lead to
    // meanwhile.
    CFileDescriptor CreateFileToWrite(const std::string& fileName);
    CFileDescriptor OpenOwnFile(const std::string& fileName, int extraFlags = 0);
    // Hands the buffer's record of the index to every field whose values are valid up to it.
    virtual void SaveItem(int index);
    // Stores the whole event buffer in a run of its own (fields in whole-buffer mode).
    virtual void SaveEvents();
    // The head text of a data file (signal file when isSignalFile, else channel or binary event file).
    virtual std::string WriteFileHeader(CSaverField* field, bool isSignalFile);
    // The Description block of a head and of events.xml.
    virtual std::string WriteDescription(const std::string& deviceSN);
    virtual std::string GetDataDir() const { return m_dataDir; }
    virtual CConfiguration* GetConfiguration() const;
    virtual CDataModel* GetDataModel() const { return m_dataModel; }
    virtual void SetDomain(CDomain* domain) { m_domain = domain; }
    virtual CDomain* GetDomain() const { return m_domain; }
    // The domain's name; empty without domain.
    virtual std::string GetName() const;
    virtual void CreateFields();
    virtual void CreateEventFields(bool perRecordMode);
    // Deletes every field; the collection is left empty with capacity 0.
    virtual void ClearFields();
    // The data directory: the measurement folder, which the data model creates for the run (a new folder
    // of a free name for a live measurement); for a rewrite, the stored folder that the replay holds.
    virtual void CreateDataDir();
    virtual void CreateHeaderFile();
    virtual std::string GetMeasurementName() const;
    // Copies the file to the same name with extension "ori" unless that copy exists already.
    virtual void KeepOriginal(const std::string& filePath);
    // The same for a file of the run's own folder.
    void KeepOriginalIn(const CRunFolder& folder, const std::string& fileName);

    // The bytes of the data directory's volume available to this process; 0 when the query fails.
    virtual uint64_t GetFreeDiskSpace() const;
    // "Init" or "Warn" (which may end as "Low"); the text of the last check built is handed back.
    virtual bool CheckDiskSpace(const std::string& check, std::string& text);

    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    virtual Poco::Logger& GetLogger();

    int GetFieldCount() const { return m_fields.count; }
    CSaverField* GetField(int index) const { return m_fields.GetAt(index); }
    bool GetSaveChannels() const { return m_saveChannels; }
    bool GetSaveSignals() const { return m_saveSignals; }
    bool GetSaveEvents() const { return m_saveEvents; }
    CDataVectorBuffer* GetEventBuffer() const { return m_eventBuffer; }

protected:
    void AddField(CSaverField* field);
    bool HasFieldNamed(const std::string& name) const;
    // Hands what every field has written to the operating system.
    void FlushFields();
    // SaveItem, then hands the step to the operating system and marks it whole in every file; after a
    // failed write it writes nothing, and a failure is kept for Stop.
    void SaveStep(int index);
    void MarkFieldsWhole();
    bool AnyFieldFailedWrite() const;
    // Keeps a failure's text for the error of Stop, and the first failure to nest in it.
    void KeepFailure(const Poco::Exception& failure);
    // Cuts every file back to the last step that all of them hold whole; what cannot be cut is kept as a
    // failure.
    void CutFieldsToWhole();
    // Raises the error of a Stop whose files failed: ZavSaverException naming each failure and, unless
    // staged, the steps kept, with the first failure nested.
    [[noreturn]] void RaiseStopFailure();
    void RemoveStagedFiles();
    // The stored folder a staging run rewrites.
    std::string RewrittenFolder() const;
    std::string FormatSpaceCheck(const std::string& check, uint64_t freeBytes, uint64_t limit) const;

    Poco::Logger* m_logger = nullptr;
    CDomain* m_domain = nullptr;
    CDataModel* m_dataModel = nullptr;
    CDataVectorBuffer* m_buffer = nullptr;
    CDataVectorInfo* m_info = nullptr;
    CDataVectorBufferState* m_state = nullptr;
    CDataVectorBuffer* m_eventBuffer = nullptr;
    CDataVectorInfo* m_eventInfo = nullptr;
    int32_t m_fieldCapacity = 0;
    CObjectCollection<CSaverField> m_fields;
    std::string m_dataDir;
    // The folder the live run made, held open from Start to Stop, through which its files are written; null while
    // staging.
    std::shared_ptr<const CRunFolder> m_runFolder;
    bool m_saveChannels = true;
    bool m_saveEvents = true;
    bool m_saveSignals = true;
    bool m_warningGiven = false;
    bool m_staging = false;
    bool m_runComplete = false;
    // A write failed since Start: no further step is written.
    bool m_writeFailed = false;
    // Steps that every file holds whole.
    int m_wholeSteps = 0;
    // Why writes failed, for the error at Stop.
    std::vector<std::string> m_writeFailures;
    std::unique_ptr<Poco::Exception> m_firstFailure;
};
