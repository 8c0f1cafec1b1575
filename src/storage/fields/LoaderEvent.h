// Reads events.xml back event by event: Open loads the whole document and finds its EventList; each
// LoadNext hands the next child element of the list to the event factory, which fills the event record.
// A file that ends inside an event or without its closing lines (its core was killed while writing) is
// read up to its last complete event, with a warning in the log. Read only when byte 1 of the event
// signal's SaveMask is 8 (XML).
#pragma once

#include "LoaderField.h"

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
    // Finds the event list in the loaded document and sets the cursor to its first element; returns "".
    std::string ReadHeaderText() override;
    bool CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode, int32_t& recordSize,
                     int32_t& elementSize, int32_t& recordCount, std::string& error) override;
    virtual std::string GetTypeName() const { return "XML"; }
    virtual int32_t GetTypeSize() const { return 0; }
    // Null raises ZavLoaderException "LoaderEvent - EventFactory - incorrect ".
    virtual void SetEventFactory(CEventFactory* factory);

private:
    // Loads the file completed up to its last complete event; false when that does not parse either.
    bool LoadUnfinished();

    std::unique_ptr<pugi::xml_document> m_document;
    pugi::xml_node m_eventList;
    pugi::xml_node m_cursor;
    std::string m_errorSource;
    CEventFactory* m_factory = nullptr;
};
