// Reads a signal file "Signal_<symbol>.dat" back into the signal's values of step records, converting
// the stored value type (from the head) into the signal's own value type. A record is read with one read of
// the file's block, and moves as it is when the file stores the signal's own type.
#pragma once

#include "LoaderField.h"

class CLoaderSignal : public CLoaderField {
public:
    ~CLoaderSignal() override;

    void Init(CLoader* loader, CSignal* signal) override;
    // Reads the file's record k (true at once when the archive code is 0).
    bool Load(CDataVector* record, int fileRecordIndex) override;
    // Reads the next record in file order.
    bool LoadNext(CDataVector* record) override;
    void Close() override;
    // Opens the file and checks its head; failures raise ZavLoaderException
    // "Loader - start - incorrect inicialization!" with the cause nested.
    void Open() override;
    // Archive code := bits 8-15.
    void SetSaveMask(int32_t word) override;
    // The archive code of a signal file that a save mask gives: 0 for none.
    static int32_t ArchiveCodeOf(int32_t saveMask) { return (static_cast<uint32_t>(saveMask) >> 8) & 0xFF; }
    void MakeFileName() override;
    bool CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode, int32_t& recordSize,
                     int32_t& elementSize, int32_t& recordCount, std::string& error) override;
    virtual std::string GetTypeName() const;
    virtual int32_t GetTypeSize() const;
    // Reads one stored element into element i of the signal's values.
    virtual bool LoadItem(CDataVector* record, int element);
    bool ReadsStoredFile() const override { return m_archiveCode != 0 && IsOpen(); }
    bool ReadsSignalFile() const override { return ReadsStoredFile(); }

protected:
    // Reads the next record into the signal's values.
    bool LoadElements(CDataVector* record);
    // Puts one stored element, as its file holds it, into element i of the signal's values.
    void StoreElement(CDataVector& record, int element, const uint8_t* bytes);
    // Whether the file stores the signal's own value type, so that a record's bytes move as they are.
    bool IsStoredAsHeld() const;
};
