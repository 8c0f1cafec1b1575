// The saver field of an event buffer: it writes the events of its buffer through the field that does the
// file work — events.xml (CSaverEvent) and/or binary event records (CSaverEventBin). In per-record mode it
// writes, with each stored step record, the events that the record lists; in whole-buffer mode every event
// that entered the buffer since the previous call, in the buffer's order, placed or not, so that a core killed
// afterwards keeps it. For a buffer whose events the event processor places (the GUI's), a record written before
// its event was placed is written again where it stands once the event is placed, so that each record comes to
// name its event's place; until then the record stands where the trolley was at the event's card sample, so that a
// core killed before the placing leaves each event where it was sent. Each event it is done with (written with its
// place, refused, or no longer held) is counted stored in its buffer: the buffer's writer gives no record away before.
#pragma once

#include "SaverField.h"

#include <cstdint>
#include <deque>
#include <memory>

class CDataEvent;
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
    // Whole-buffer mode: whether a binary record written before the event processor placed its event (marked it
    // handled in the buffer's state) is written again once the event is placed. Off, every event is written once,
    // as it stands.
    void SetRewritesOncePlaced(bool rewrites) { m_rewritesOncePlaced = rewrites; }

    CSaverEvent* GetXmlField() const { return m_xmlField.get(); }
    CSaverEventBin* GetBinaryField() const { return m_binaryField.get(); }

private:
    // An event written before it was placed, and the binary record that holds it.
    struct S_WrittenUnplaced {
        int eventIndex;
        int64_t record;
    };

    using CSaverField::Init;
    // Counts the event stored and writes it.
    void SaveEvent(int eventIndex);
    // Hands the event to the fields; nothing where the buffer no longer holds it.
    void WriteEvent(int eventIndex);
    // The same for an event not placed yet: its record holds the track position of its card sample, where the run
    // knows it, in place of the distance the event came with (where the data thread stood when it was accepted).
    void WriteUnplacedEvent(int eventIndex);
    // Where the trolley was at the event's card sample; false where the run does not know it (no card sample, a
    // replay, no distance resampler reading the card).
    bool SendingPlace(const CDataEvent& event, double& metres) const;
    // Hands the record to the fields; nothing for none.
    void WriteRecord(CDataVector* event);
    // Whole-buffer mode: writes the event of that index, placed or not.
    void SaveNewEvent(int eventIndex);
    // Writes again the records of the events placed since they were written, in their order.
    void RewritePlacedEvents();
    // The newest event of the buffer the event processor has placed; every event counts as placed where nothing
    // places the buffer's events.
    int NewestPlaced() const;

    bool m_xml = true;
    bool m_binary = true;
    bool m_perRecordMode = true;
    bool m_rewritesOncePlaced = false;
    // In the order of their indices, which is the order in which they are placed.
    std::deque<S_WrittenUnplaced> m_writtenUnplaced;
    std::unique_ptr<CSaverEvent> m_xmlField;
    std::unique_ptr<CSaverEventBin> m_binaryField;
    std::string m_groupName;
    int m_lastSavedEventIndex = -1;
    CDataVectorBuffer* m_eventBuffer = nullptr;
    CDataVectorInfo* m_eventInfo = nullptr;
};
