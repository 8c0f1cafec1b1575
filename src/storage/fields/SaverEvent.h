// events.xml: the track events of a measurement as one XML document that grows event by event — the
// declaration, the Events root (version 4.1) with Comment, Description, Format and EventsInfo, then the
// EventList with one Event element per stored event in storing order. Finish closes the list and the
// root, so the document is well-formed only after the saver's stop. Written only when byte 1 of the event
// signal's SaveMask is 8 (XML).
#pragma once

#include "SaverField.h"

class CSaverEvent : public CSaverField {
public:
    static constexpr int32_t kXmlArchiveCode = 8;

    ~CSaverEvent() override;

    void Init(CSaver* saver, CSignal* signal) override;
    // Appends the event's Event element; the record is the event (a CDataEvent).
    void Save(CDataVector* record, CDataVectorInfo* layout) override;
    // Closes the EventList and the root and the file; nothing when the file was never created.
    void Finish() override;
    // Writes everything up to the opening EventList.
    void CreateFile() override;
    // Archive code := bits 8-15.
    void SetSaveMask(int32_t word) override;
    std::string GetTypeName() const override { return "XML"; }
    int32_t GetTypeSize() const override { return 0; }
    void MakeFileName() override { m_fileName = "events.xml"; }
    virtual std::string WriteFormat();
};
