// Reads a channel file "Channel_<segment>_<channel>.dat" back into the channel's raw values of step
// records, converting the stored raw type into the channel's own raw type; block channels are read byte
// for byte. A head whose type names no raw type but contains "JPEG" is read as a block.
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

    CChannel* GetChannel() const { return m_channel; }

private:
    std::string SegmentNameOrRaise() const;
    bool LoadElements(CDataVector* record);

    CChannel* m_channel = nullptr;
};
