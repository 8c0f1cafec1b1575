// The base of one stored stream that a loader reads back: it opens its file, reads and checks the
// 8192-byte head (root "Signal" or "Channel" with a version, and a Format with Type, Bytes and Length that
// CheckFormat accepts), and then fills step records from the fixed-size records behind the head, by index
// or in sequence. Once a read has reached the end of the file, every further read answers false until the
// file is opened again. The records are read through a block of the file (CBlockFileReader), so that reading
// them one by one, and each element by itself, costs no system call per read.
#pragma once

#include "datafiles/FileDescriptor.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}  // namespace Poco

class CBlockFileReader;
class CDataVector;
class CLoader;
class CSignal;
class CSignalDataHandler;

class CLoaderField {
public:
    static constexpr int kHeadBytes = 8192;

    CLoaderField();
    virtual ~CLoaderField();
    CLoaderField(const CLoaderField&) = delete;
    CLoaderField& operator=(const CLoaderField&) = delete;

    // Keeps owner and signal, name := the symbol, clears codes and counts, takes the data handler.
    virtual void Init(CLoader* loader, CSignal* signal);
    virtual void Reset();
    virtual bool Load(CDataVector* record, int fileRecordIndex);
    virtual bool LoadNext(CDataVector* record) = 0;
    virtual void Close() {}
    // Gives the file up: closed and holding no records, so that the field reads nothing.
    void DropFile()
    {
        Close();
        m_recordCount = -1;
    }
    virtual std::string GetFileName() const { return m_filePath; }
    virtual void Open() = 0;
    virtual std::string GetName() const { return m_name; }
    // The name of the signal's segment; empty without one.
    virtual std::string GetSegmentName() const;
    virtual void SetSaveMask(int32_t word) = 0;
    virtual void SetIndex(int index) { m_index = index; }
    virtual int GetIndex() const { return m_index; }
    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    virtual Poco::Logger& GetLogger();
    virtual void MakeFileName() = 0;
    // The first 8192 bytes of the file as text, trailing white space cut.
    virtual std::string ReadHeaderText();
    // Parses and checks the head; see the source for the errors.
    virtual void ParseHeader(const std::string& text, bool isSignalFile);
    virtual bool CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode,
                             int32_t& recordSize, int32_t& elementSize, int32_t& recordCount, std::string& error) = 0;

    // Whether the field reads a file of the measurement: a field of a stream that was not stored (no archive
    // code, no file) leaves the record as it was.
    virtual bool ReadsStoredFile() const { return false; }
    // Whether what the field reads is the signal's values. A channel's raw values are that only for the signals
    // whose values are made from them, which have fields of their own bound to the channel's field.
    virtual bool GivesSignalValues() const { return ReadsStoredFile(); }
    // Whether the field reads a signal file of its own (Signal_<symbol>.dat), which holds the measurement's
    // steps as the signals were made.
    virtual bool ReadsSignalFile() const { return false; }
    // Whether the field's file holds the file record of that index.
    bool HoldsRecord(int fileRecordIndex) const
    {
        return ReadsStoredFile() && fileRecordIndex >= 0 && fileRecordIndex < m_recordCount;
    }

    int32_t GetRecordCount() const { return m_recordCount; }
    int32_t GetArchiveCode() const { return m_archiveCode; }
    int32_t GetFileTypeCode() const { return m_fileTypeCode; }
    CSignal* GetSignal() const { return m_signal; }

protected:
    // Opens the stored file of this name for reading (the owner's OpenToRead), keeps its size, reads and
    // parses the head and places the reader at the first record. A file shorter than its head is refused: it
    // cannot hold a complete head.
    void OpenDataFile(const std::string& fileName, bool isSignalFile);
    void CloseFile();
    bool IsOpen() const { return m_file != nullptr; }
    // Reads count bytes; false (and the end marked) when the file ends first.
    bool ReadBytes(void* target, size_t count);
    // Reads the next record of the file, as stored, into m_recordBytes with one read; the number of its
    // elements that were read whole, fewer than the record holds only where the file ends, which is then
    // marked.
    int ReadRecordElements();
    // Reads the next record whole into part: copied as it is when storedAsHeld (its stored bytes are the
    // held ones), else element by element through store(i, bytes of element i). A record cut short by the
    // file's end fills the elements it holds whole; true when the record was whole.
    template <typename Store>
    bool LoadRecord(uint8_t* part, bool storedAsHeld, Store store)
    {
        const int whole = ReadRecordElements();
        if (whole == m_count && storedAsHeld) {
            std::memcpy(part, m_recordBytes.data(), static_cast<size_t>(m_recordSize));
            return true;
        }
        for (int i = 0; i < whole; ++i)
            store(i, m_recordBytes.data() + static_cast<size_t>(i) * static_cast<size_t>(m_fileElementSize));
        return whole == m_count;
    }
    // The path to read the stored file of this name from (the owner's PathToRead), which names it.
    std::string PathToRead(const std::string& fileName) const;
    // The stored file of this name, opened to read (the owner's OpenToRead), and its whole content.
    CFileDescriptor OpenToRead(const std::string& fileName) const;
    std::string ReadWhole(const std::string& fileName) const;
    // Positions the reader at the start of the file's record k.
    void SeekRecord(int k);
    // Checks the head's Length and Bytes against the field and the element size of its stored type, and
    // gives the record size and the number of whole records the file holds; false with the error text.
    bool CheckRecordShape(int32_t length, int32_t bytes, int32_t elementSize, int32_t& recordSize,
                          int32_t& recordCount, std::string& error) const;
    // The part [offset, offset + bytes) of the record, or null when it does not lie inside the payload.
    uint8_t* PartOf(CDataVector& record) const;

    std::string m_name;
    std::string m_filePath;
    Poco::Logger* m_logger = nullptr;
    CLoader* m_owner = nullptr;
    CSignal* m_signal = nullptr;
    int m_index = -1;
    CSignalDataHandler* m_handler = nullptr;
    int32_t m_offset = 0;
    int32_t m_bytes = 0;
    int32_t m_count = 0;
    int32_t m_elementSize = 0;
    int32_t m_archiveCode = 0;
    int32_t m_fileTypeCode = 0;
    int32_t m_recordCount = 0;
    uint64_t m_fileSize = 0;
    int32_t m_recordSize = 0;
    int32_t m_fileElementSize = 0;
    bool m_endReached = false;
    std::unique_ptr<CBlockFileReader> m_file;
    // The bytes of the record read last, as stored.
    std::vector<uint8_t> m_recordBytes;
};
