// A track event: a named mark at a place on the track (a kilometre event, a point measurement, an operator
// note) with its position as distance and location, the sample index at which it was placed, six small
// numbers, a data version, and named parameters and results. Events are records of event buffers and are
// written as the Event element of the event XML (events.xml, events_eval.xml, the GUI's answers).
//
// The texts, numbers, parameters and results live in a content allocated when the event is first filled
// (Content()); an event record that was never filled reads as an empty event and costs a few bytes.
#pragma once

#include "DataEventContent.h"
#include "DataEventParam.h"

#include "core/DataVector.h"
#include "core/ObjectCollection.h"

#include <cstdint>
#include <memory>
#include <string>

class CDataEvent : public CDataVector {
public:
    CDataEvent();
    ~CDataEvent() override;
    CDataEvent(const CDataEvent&) = delete;
    CDataEvent& operator=(const CDataEvent&) = delete;

    void Reset() override;
    int GetSize() const override { return 0; }
    // Deep copy of everything but the absolute index, the key and the extra text.
    virtual void CopyFrom(const CDataEvent* source);
    using CDataVector::CopyFrom;

    virtual void SetEventState(int state) { m_eventState = state; }
    virtual int GetEventState() const { return m_eventState; }
    virtual bool IsEventState3() const { return m_eventState == 3; }

    virtual void SetCode(const char* bytes, int length);
    virtual const char* GetCode() const { return m_code; }
    virtual int GetCodeSize() const { return m_codeSize; }
    virtual int Reserved19() const { return 0; }

    // The event takes ownership of the block.
    virtual void SetData(char* block);
    uint8_t* GetData() const override { return m_data; }

    // The event's fields, allocated on first use; a never-filled event reads as an empty one.
    CDataEventContent& Content();
    const CDataEventContent& Content() const;
    bool HasContent() const { return m_content != nullptr; }

    virtual void SetParamCapacity(int capacity) { Content().params.SetCapacity(capacity); }
    virtual void AddParam(CDataEventParam* param) { Content().params.Add(param); }
    virtual CDataEventParam* FindParam(const std::string& id) const { return Find(Content().params, id); }
    virtual CDataEventParam* GetParam(int index) const { return Content().params.GetAt(index); }
    virtual std::string GetParamValueByName(const std::string& id) const;
    virtual std::string GetParamValue(int index) const;
    virtual std::string GetParamXml(int index) const;
    virtual int GetParamCount() const { return Content().params.count; }
    virtual void ClearParams();

    virtual void SetResultCapacity(int capacity) { Content().results.SetCapacity(capacity); }
    virtual void AddResult(CDataEventParam* result) { Content().results.Add(result); }
    virtual CDataEventParam* FindResult(const std::string& id) const { return Find(Content().results, id); }
    virtual CDataEventParam* GetResult(int index) const { return Content().results.GetAt(index); }
    virtual std::string GetResultValueByName(const std::string& id) const;
    virtual std::string GetResultValue(int index) const;
    virtual std::string GetResultXml(int index) const;
    virtual int GetResultCount() const { return Content().results.count; }
    virtual void ClearResults();

    virtual void SetExtraText(const std::string& text) { Content().extraText = text; }
    virtual std::string GetExtraText() const { return Content().extraText; }

    // The Event element, one element per line, CR LF line ends, indented for an EventList.
    virtual std::string WriteXml() const;

private:
    static CDataEventParam* Find(const CObjectCollection<CDataEventParam>& list, const std::string& id);

    int m_eventState = 0;
    char* m_code = nullptr;
    int m_codeSize = 0;
    uint8_t* m_data = nullptr;
    std::unique_ptr<CDataEventContent> m_content;
};
