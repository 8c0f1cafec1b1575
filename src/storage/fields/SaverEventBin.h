// Binary event records: events that travel as XML text (the track events the GUI inserts) stored one per
// fixed-size record of a data file "Channel_<domain>_<channel>.dat". Each record is R bytes (the raw
// size of the event signal): the event's Event element text followed by zero bytes. Written only when
// byte 0 of the event signal's SaveMask is 9 (BLOCK).
#pragma once

#include "SaverField.h"

class CChannel;

class CSaverEventBin : public CSaverField {
public:
    static constexpr int32_t kBlockArchiveCode = 9;

    ~CSaverEventBin() override;

    // The form the event-signal field calls: the record size and the file name come from the signal's
    // channel and the group (domain) name.
    virtual void Init(CSignal* signal, CSaver* saver, const std::string& groupName);
    void Reset() override;
    // Writes the event's text and pads the record with zeros. An event whose binary code or whose text does
    // not fit into one record is refused ("Incorrect length of data type: max = %d B, curr = %d B"), so
    // every record stays R bytes long.
    void Save(CDataVector* record, CDataVectorInfo* layout) override;
    void CreateFile() override;
    // Archive code := bits 0-7 of the signal's own SaveMask.
    void SetSaveMask(int32_t word) override;
    std::string GetTypeName() const override { return "BLOCK"; }
    int32_t GetTypeSize() const override;
    void MakeFileName() override;

    const std::string& GetGroupName() const { return m_groupName; }

private:
    using CSaverField::Init;

    CChannel* m_channel = nullptr;
    std::string m_groupName;
};
