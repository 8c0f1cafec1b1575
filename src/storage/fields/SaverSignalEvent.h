// The saver field of an event buffer: it writes the events of its buffer through the field that does the
// file work — events.xml (CSaverEvent) and/or binary event records (CSaverEventBin). In per-record mode it
// writes, with each stored step record, the events that the record lists; in whole-buffer mode every event
// that entered the buffer since the previous call, in the buffer's order, or, for a buffer whose events the
// event processor places (the GUI's), every one placed since, up to the first not placed yet: a record is written
// with its event's place. Each event it is done with (written, refused or no longer held) is counted stored in
// its buffer.
#pragma once

#include "SaverField.h"

#include <memory>

class CDataVectorBuffer;
class CSaverEvent;
class CSaverEventBin;

class CSaverSignalEvent : public CSaverField {
public:
    CSaverSignalEvent();
    ~CSaverSignalEvent() override;

    virtual void Init(CSaver* saver, CSignal* signal, bool binary, bool xml, bool perRecordMode,
                      const std::string& groupName);
    void Reset() override;
    void Save(CDataVector* record, CDataVectorInfo* layout) override;
    void Finish() override;
    // Flushes both inner fields.
    void Flush() override;
    // Both inner fields.
    bool HasFailedWrite() const override;
    void MarkWhole() override;
    void CutToWhole() override;
    void CreateFile() override;
    // Handed to both inner fields.
    void SetSaveMask(int32_t word) override;
    std::string GetTypeName() const override;
    int32_t GetTypeSize() const override;
    // The field itself has no file.
    void MakeFileName() override { m_fileName.clear(); }
    // Null raises ZavSaverException "SaverSignalEvent::SetEventBuffer - incorrect inicialization!".
    virtual void SetEventBuffer(CDataVectorBuffer* eventBuffer);
    // Whole-buffer mode: whether an event waits until the event processor has placed it (marked it handled in the
    // buffer's state) and so every event after it. Off, every event in the buffer is written as it stands.
    void SetWaitsForPlaces(bool waits) { m_waitsForPlaces = waits; }

    CSaverEvent* GetXmlField() const { return m_xmlField.get(); }
    CSaverEventBin* GetBinaryField() const { return m_binaryField.get(); }

private:
    using CSaverField::Init;
    void SaveEvent(int eventIndex);
    // The newest event of the buffer whole-buffer mode writes now.
    int NewestToWrite() const;

    bool m_xml = true;
    bool m_binary = true;
    bool m_perRecordMode = true;
    bool m_waitsForPlaces = false;
    std::unique_ptr<CSaverEvent> m_xmlField;
    std::unique_ptr<CSaverEventBin> m_binaryField;
    std::string m_groupName;
    int m_lastSavedEventIndex = -1;
    CDataVectorBuffer* m_eventBuffer = nullptr;
    CDataVectorInfo* m_eventInfo = nullptr;
};
