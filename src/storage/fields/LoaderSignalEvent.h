// The loader field of an event buffer: it reads stored events in sequence through its active field —
// events.xml (CLoaderEvent) when it reads from XML, else binary event records (CLoaderEventBin). The loader
// reserves one event record after the other and hands each to LoadNext.
#pragma once

#include "LoaderField.h"

#include <memory>

class CDataVectorBuffer;
class CDataVectorInfo;
class CEventFactory;
class CLoaderEvent;
class CLoaderEventBin;
class CUnreadEvents;

class CLoaderSignalEvent : public CLoaderField {
public:
    CLoaderSignalEvent();
    ~CLoaderSignalEvent() override;

    virtual void Init(CLoader* loader, CSignal* signal, bool fromXml, const std::string& groupName);
    void Reset() override;
    // Events are read only in sequence.
    bool Load(CDataVector* record, int fileRecordIndex) override;
    bool LoadNext(CDataVector* record) override;
    void Close() override;
    void Open() override;
    void SetSaveMask(int32_t word) override;
    void MakeFileName() override { m_filePath.clear(); }
    // The active field's file; empty without a field.
    std::string GetFileName() const override;
    bool CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode, int32_t& recordSize,
                     int32_t& elementSize, int32_t& recordCount, std::string& error) override;
    // Null raises ZavLoaderException "LoaderSignalEvent::SetEventBuffer - incorrect inicialization!".
    virtual void SetEventBuffer(CDataVectorBuffer* eventBuffer);
    // Null raises ZavLoaderException "LoaderSignalEvent - EventFactory - incorrect ".
    virtual void SetEventFactory(CEventFactory* factory);
    virtual std::string GetTypeName() const;
    virtual int32_t GetTypeSize() const;

    // The events of the active field's file that could not be read; none without a field.
    const CUnreadEvents& GetUnreadEvents() const;
    bool IsFromXml() const { return m_fromXml; }
    CDataVectorBuffer* GetEventBuffer() const { return m_eventBuffer; }

private:
    using CLoaderField::Init;
    CLoaderField* Active() const;

    bool m_fromXml = true;
    std::unique_ptr<CLoaderEvent> m_xmlField;
    std::unique_ptr<CLoaderEventBin> m_binaryField;
    std::string m_groupName;
    CDataVectorBuffer* m_eventBuffer = nullptr;
    CDataVectorInfo* m_eventInfo = nullptr;
    CEventFactory* m_factory = nullptr;
};
