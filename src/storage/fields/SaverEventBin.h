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
    // Writes the event again over record k of the file, which Save wrote before (records lie at 8192 + k x R):
    // an event written before it was placed takes its place in its own record. Refused as Save refuses; nothing
    // is written where the file holds no record k.
    void Rewrite(int64_t k, const CDataVector* event);
    // The records Save has written since the file was made; the next one written is record GetRecordCount().
    int64_t GetRecordCount() const { return m_records; }
    void CreateFile() override;
    // Archive code := bits 0-7 of the signal's own SaveMask.
    void SetSaveMask(int32_t word) override;
    std::string GetTypeName() const override { return "BLOCK"; }
    int32_t GetTypeSize() const override;
    void MakeFileName() override;

    const std::string& GetGroupName() const { return m_groupName; }

private:
    using CSaverField::Init;
    // The event's record: its text and the zeros after it; raises ZavSaverException "Incorrect length of data
    // type: ..." where the event does not fit into one.
    std::string RecordOf(const CDataVector* record) const;

    CChannel* m_channel = nullptr;
    std::string m_groupName;
    int64_t m_records = 0;
};
