// Reads events.xml back event by event: Open loads the whole document and finds its EventList; each
// LoadNext hands the next child element of the list to the event factory, which fills the event record.
// A file that does not parse whole is read event by event: an event that does not parse is kept among the
// unread events, named by its number in the list and its byte. A file that ends inside an event is read up to
// its last complete event; one that cannot be read at all (missing, garbled head) gives no events. Either way
// the measurement still opens, and the operator is warned (a warning notification naming events.xml) that
// events were not read. An event the factory cannot read is left out and kept among the unread events, named
// by its number in the list; the next one is read in its stead. Read only when byte 1 of the event signal's
// SaveMask is 8 (XML).
#pragma once

#include "EventsFileReader.h"
#include "LoaderField.h"
#include "UnreadEvents.h"

#include <pugixml.hpp>

#include <memory>

class CEventFactory;

class CLoaderEvent : public CLoaderField {
public:
    ~CLoaderEvent() override;

    void Init(CLoader* loader, CSignal* signal) override;
    // Events are read only in order.
    bool Load(CDataVector* record, int fileRecordIndex) override;
    bool LoadNext(CDataVector* record) override;
    // The document stays loaded.
    void Close() override;
    void Open() override;
    // Archive code := bits 8-15.
    void SetSaveMask(int32_t word) override;
    void MakeFileName() override { m_filePath = "events.xml"; }
    // Sets the cursor to the first element of the event list that Open found (none without one); returns "".
    std::string ReadHeaderText() override;
    bool CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode, int32_t& recordSize,
                     int32_t& elementSize, int32_t& recordCount, std::string& error) override;
    virtual std::string GetTypeName() const { return "XML"; }
    virtual int32_t GetTypeSize() const { return 0; }
    // Null raises ZavLoaderException "LoaderEvent - EventFactory - incorrect ".
    virtual void SetEventFactory(CEventFactory* factory);
    // The events of the file opened last that could not be read.
    const CUnreadEvents& GetUnreadEvents() const { return m_unread; }

private:
    // Logs and notifies what of events.xml was not read.
    void ReportUnread(const EventsFileReader::Result& read);

    std::unique_ptr<pugi::xml_document> m_document;
    pugi::xml_node m_eventList;
    pugi::xml_node m_cursor;
    CEventFactory* m_factory = nullptr;
    // The number in the file of the element read last since the file was opened.
    int m_eventsRead = 0;
    // The numbers in the file of the elements read, those of the elements that did not parse stepped over.
    SeparateEvents::Numbering m_numbering;
    CUnreadEvents m_unread;
};
