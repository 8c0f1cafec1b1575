// Reads binary event records back: after the head of a channel file (whose sizes are not compared), one
// record of R bytes per event, R being the current raw size of the event signal; the event factory parses
// the XML text of each record into the event record. Read only when byte 0 of the event signal's SaveMask
// is 9 (BLOCK). A record whose text the factory cannot read is left out and kept among the unread events,
// named by its number and byte offset; the next record is read in its stead.
#pragma once

#include "LoaderField.h"
#include "UnreadEvents.h"

#include <vector>

class CChannel;
class CDataEvent;
class CEventFactory;

class CLoaderEventBin : public CLoaderField {
public:
    ~CLoaderEventBin() override;

    virtual void Init(CSignal* signal, CLoader* loader, const std::string& groupName);
    void Reset() override;
    // Reads the event of record k (from 0) of the file, whichever was read before; false where the file holds no
    // such record or its text cannot be read (kept among the unread events).
    bool Load(CDataVector* record, int fileRecordIndex) override;
    bool LoadNext(CDataVector* record) override;
    void Close() override;
    void Open() override;
    // Archive code := bits 0-7 of the signal's own SaveMask.
    void SetSaveMask(int32_t word) override;
    void MakeFileName() override;
    // Every head is accepted; type, sizes and count stay 0.
    bool CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode, int32_t& recordSize,
                     int32_t& elementSize, int32_t& recordCount, std::string& error) override;
    virtual std::string GetTypeName() const { return "BLOCK"; }
    virtual int32_t GetTypeSize() const;
    // Null raises ZavLoaderException "LoaderEventBin - EventFactory - incorrect ".
    virtual void SetEventFactory(CEventFactory* factory);
    // The records of the file opened last that could not be read.
    const CUnreadEvents& GetUnreadEvents() const { return m_unread; }

private:
    using CLoaderField::Init;

    // "Channel_<group>_<channel>.dat".
    std::string StoredName() const;
    // Reads the next record into the record buffer; false at the end of the file.
    bool ReadRecord();
    // Parses the event text of the record read last into the event; false (kept among the unread events) where it
    // cannot be read.
    bool ParseRecord(CDataEvent& event);
    // "record <n> at byte <offset>" of the record read last, counted from 1 as the operator counts.
    std::string PlaceOfLastRecord() const;

    CChannel* m_channel = nullptr;
    std::string m_groupName;
    std::vector<char> m_recordBuffer;
    CEventFactory* m_factory = nullptr;
    // The records read since the file was opened, the unreadable ones included.
    int m_recordsRead = 0;
    CUnreadEvents m_unread;
};
