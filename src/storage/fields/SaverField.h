// The base of one stored stream of a saver: a signal's values, a channel's raw values, a text file, the
// event list or binary event records. A field takes one byte of its signal's SaveMask as its archive code
// (0: the field writes nothing), owns its output file from CreateFile (saver start) to Finish (saver stop)
// and converts each record it is handed into one fixed-size record of its file.
//
// Data files begin with an 8192-byte head (the XML text of CSaver::WriteFileHeader filled up with spaces)
// followed by the records; WriteDataFileHead writes that head for every derived data-file field and hands
// it to the operating system at once, so that a file is never seen with half a head. The records a field
// writes wait in memory (CBufferedFileWriter) until the saver flushes its fields after each stored step
// (Flush), which hands a step's records of one file over in one write call: a core that is killed then
// leaves every stored record in its files.
#pragma once

#include "datafiles/FileDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}  // namespace Poco

class CBufferedFileWriter;
class CDataVector;
class CDataVectorInfo;
class CSaver;
class CSignal;
class CSignalDataHandler;

class CSaverField {
public:
    static constexpr int kHeadBytes = 8192;

    CSaverField();
    virtual ~CSaverField();
    CSaverField(const CSaverField&) = delete;
    CSaverField& operator=(const CSaverField&) = delete;

    // Keeps owner and signal, name := the symbol, MakeFileName, archive code 0, and the signal's value part.
    // A signal without data handler raises ZavSaverException "SaverField - Init - Incorrect signal (%s) handler".
    virtual void Init(CSaver* saver, CSignal* signal);
    virtual void Reset();
    virtual void Save(CDataVector* record, CDataVectorInfo* layout) = 0;
    // Deletes the record buffer and closes the file. Raises ZavSaverException "SaverField -
    // Finish - cannot write %s" with the file's path when the last bytes did not reach the file (a full
    // disk): a closed stream does not tell a short final write by itself.
    virtual void Finish();
    // Hands what the field has written to the operating system; nothing when no file is open. A stream
    // that failed raises ZavSaverException "SaverField - Flush - cannot write %s" with the file's path.
    virtual void Flush();
    // Remembers the file's present length as the end of the steps that every file of the saver holds
    // whole; the saver calls it after each step that all of its fields wrote and flushed.
    virtual void MarkWhole();
    // Whether a write to the field's file failed since it was created.
    virtual bool HasFailedWrite() const { return m_failureRaised; }
    // After Finish: cuts the file back to the length marked last, so that a run whose writes failed leaves
    // every file ending at the same step. A file that cannot be cut raises ZavSaverException "SaverField -
    // Stop - cannot cut %s".
    virtual void CutToWhole();
    virtual std::string GetFileName() const { return m_fileName; }
    // Where the saver has the file written (in its data directory; a temporary there while it stages).
    virtual std::string GetPath() const;
    virtual std::string GetSignalName() const;
    virtual CSignal* GetSignal() const { return m_signal; }
    virtual void CreateFile() = 0;
    virtual std::string GetName() const { return m_name; }
    // The DeviceSN of the calibration used by the signal's segment; empty without segment.
    virtual std::string GetDeviceSN() const;
    virtual void SetSaveMask(int32_t word) = 0;
    virtual std::string GetTypeName() const = 0;
    virtual int32_t GetTypeSize() const = 0;
    virtual void SetIndex(int index) { m_index = index; }
    virtual int GetIndex() const { return m_index; }
    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    virtual Poco::Logger& GetLogger();
    virtual void MakeFileName() = 0;

    int32_t GetArchiveCode() const { return m_archiveCode; }
    CSaver* GetOwner() const { return m_owner; }
    int32_t GetCount() const { return m_count; }
    // Raises ZavSaverException "SaverField - Save - cannot write %s" with the file's path once a write to
    // the file failed (a full disk): the records before stay readable, later ones would be lost unseen.
    void RequireWritten();
    // Finish of every field, each also when one before it failed, so that no file stays open; then a
    // single failure is raised as it is, several as one ZavSaverException naming each.
    static void FinishEach(const std::vector<CSaverField*>& fields);

protected:
    // Opens the file at GetPath (created or cut to length 0), writes the saver's head text for this field,
    // fills it with spaces to 8192 bytes, hands it to the operating system and creates, when asked, the
    // record buffer (GetTypeSize x count bytes). A head text longer than 8192 bytes is refused before the file is
    // touched: its records would not start where every reader looks for them.
    void WriteDataFileHead(bool isSignalFile, bool withRecordBuffer);
    // Writes the record buffer as one record.
    void WriteRecordBuffer();
    // Writes the bytes over those the file holds from the position on, then goes on at the file's end: a record
    // written before is written again where it stands. False, nothing written, where the file does not reach
    // position + count yet (writing there would leave a gap). Moving the write position hands what is gathered to
    // the operating system; a file that failed raises through RequireWritten at the field's next step.
    bool WriteOver(int64_t position, const void* bytes, size_t count);
    // Hands the rest of the stream to the file, closes it and drops the stream; raises "SaverField - Finish -
    // cannot write %s" when a byte did not reach the file, unless the file's failure was raised before.
    void CloseStream();
    // Raises ZavSaverException "SaverField - <operation> - cannot write <path>: <reason>", the reason being
    // the operating system's word for why the file failed; the file is then known to have failed, so that its
    // close does not name it a second time.
    [[noreturn]] void FailWrite(const char* operation);
    [[noreturn]] void FailWrite(const char* operation, const std::string& reason);
    // Finish for a destructor, which must not raise: a failure there was reported by the saver's Stop, or
    // the run had already failed.
    void FinishQuietly();
    bool IsOpen() const { return m_file != nullptr; }
    // The field's file made new for writing, and its own file opened again to change it (never through a
    // link): through the saver, which writes a live run's files through the folder the run made; by GetPath
    // without one.
    CFileDescriptor CreateOwnFile() const;
    CFileDescriptor OpenOwnFileToChange(int extraFlags = 0) const;
    // The part [offset, offset + bytes) of the record, or null when it does not lie inside the payload.
    const uint8_t* PartOf(const CDataVector& record) const;

    std::string m_name;
    std::string m_fileName;
    Poco::Logger* m_logger = nullptr;
    CSaver* m_owner = nullptr;
    CSignal* m_signal = nullptr;
    int m_index = -1;
    CSignalDataHandler* m_handler = nullptr;
    int32_t m_offset = 0;
    int32_t m_bytes = 0;
    int32_t m_count = 0;
    int32_t m_elementSize = 0;
    int32_t m_archiveCode = 0;
    std::unique_ptr<CBufferedFileWriter> m_file;
    bool m_failureRaised = false;
    // The file's length at the end of the last step that every file holds whole; -1 without a file.
    int64_t m_wholeBytes = -1;
    int32_t m_recordSize = 0;
    std::vector<uint8_t> m_recordBuffer;
};
