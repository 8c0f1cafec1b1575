// Reads a channel file "Channel_<segment>_<channel>.dat" back into the channel's raw values of step
// records, converting the stored raw type into the channel's own raw type; block channels are read byte
// for byte. A record is read with one read of the file's block, and moves as it is when the file stores the
// channel's own type. A head whose type names no raw type but contains "JPEG" is read as a block.
#pragma once

#include "LoaderField.h"

class CChannel;

class CLoaderChannel : public CLoaderField {
public:
    ~CLoaderChannel() override;

    void Init(CLoader* loader, CSignal* signal) override;
    void Reset() override;
    bool Load(CDataVector* record, int fileRecordIndex) override;
    bool LoadNext(CDataVector* record) override;
    void Close() override;
    // Without archive code the record count is -1 and no file is read.
    void Open() override;
    // Archive code := bits 0-7.
    void SetSaveMask(int32_t word) override;
    void MakeFileName() override;
    bool CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode, int32_t& recordSize,
                     int32_t& elementSize, int32_t& recordCount, std::string& error) override;
    virtual std::string GetTypeName() const;
    virtual int32_t GetTypeSize() const;
    virtual bool LoadItem(CDataVector* record, int element);
    // Reads the raw bytes of one record as they are.
    virtual bool LoadBlock(CDataVector* record);
    bool ReadsStoredFile() const override { return m_archiveCode != 0 && m_fileTypeCode != 0 && IsOpen(); }
    bool GivesSignalValues() const override { return false; }

    CChannel* GetChannel() const { return m_channel; }

private:
    std::string SegmentNameOrRaise() const;
    // Reads the next record into the channel's raw values.
    bool LoadElements(CDataVector* record);
    // Puts one stored element, as its file holds it, into element i of the channel's raw values.
    void StoreElement(CDataVector& record, int element, const uint8_t* bytes);
    // Whether the file stores the channel's own raw type, so that a record's bytes move as they are.
    bool IsStoredAsHeld() const;

    CChannel* m_channel = nullptr;
};
