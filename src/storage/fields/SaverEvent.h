// events.xml: the track events of a measurement as one XML document that grows event by event — the
// declaration, the Events root (version 4.1) with Comment, Description, Format and EventsInfo, then the
// EventList with one Event element per stored event in storing order, then the closing lines of the
// EventList and the root. The closing lines are written with the opening part and again after each event,
// and the next event is written over them: the file is a complete document at every moment, so a
// measurement whose core was killed still opens, and after the saver's stop it ends exactly as one that
// was written in a single pass. Written only when byte 1 of the event signal's SaveMask is 8 (XML).
#pragma once

#include "SaverField.h"

class CSaverEvent : public CSaverField {
public:
    static constexpr int32_t kXmlArchiveCode = 8;

    ~CSaverEvent() override;

    void Init(CSaver* saver, CSignal* signal) override;
    // Writes the event's Event element in place of the closing lines, and them after it; the record is the
    // event (a CDataEvent). The element reaches the operating system at once.
    void Save(CDataVector* record, CDataVectorInfo* layout) override;
    // Writes the closing lines of the EventList and the root and closes the file; nothing when the file
    // was never created.
    void Finish() override;
    // Writes everything up to the opening EventList, followed by the closing lines.
    void CreateFile() override;
    // The end of the last whole event is where the closing lines begin.
    void MarkWhole() override;
    // Cuts the file after the last event of the steps that every file holds whole and closes the document
    // there again.
    void CutToWhole() override;
    // Archive code := bits 8-15.
    void SetSaveMask(int32_t word) override;
    std::string GetTypeName() const override { return "XML"; }
    int32_t GetTypeSize() const override { return 0; }
    void MakeFileName() override { m_fileName = "events.xml"; }
    virtual std::string WriteFormat();

private:
    // Writes the text followed by the closing lines at the place of the closing lines, and moves that
    // place to the end of the text.
    void WriteBeforeClosing(const std::string& text);

    // Where the closing lines begin: the next event is written there.
    int64_t m_closingOffset = 0;
};
