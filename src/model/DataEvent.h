// A track event: a named mark at a place on the track (a kilometre event, a point measurement, an operator
// note) with its position as distance and location, the sample index at which it was placed, six small
// numbers, a data version, and named parameters and results. Events are records of event buffers and are
// written as the Event element of the event XML (events.xml, events_eval.xml, the GUI's answers).
#pragma once

#include "DataEventParam.h"

#include "core/DataVector.h"
#include "core/ObjectCollection.h"

#include <cstdint>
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

    virtual void SetParamCapacity(int capacity) { m_params.SetCapacity(capacity); }
    virtual void AddParam(CDataEventParam* param) { m_params.Add(param); }
    virtual CDataEventParam* FindParam(const std::string& id) const { return Find(m_params, id); }
    virtual CDataEventParam* GetParam(int index) const { return m_params.GetAt(index); }
    virtual std::string GetParamValueByName(const std::string& id) const;
    virtual std::string GetParamValue(int index) const;
    virtual std::string GetParamXml(int index) const;
    virtual int GetParamCount() const { return m_params.count; }
    virtual void ClearParams() { Clear(m_params); }

    virtual void SetResultCapacity(int capacity) { m_results.SetCapacity(capacity); }
    virtual void AddResult(CDataEventParam* result) { m_results.Add(result); }
    virtual CDataEventParam* FindResult(const std::string& id) const { return Find(m_results, id); }
    virtual CDataEventParam* GetResult(int index) const { return m_results.GetAt(index); }
    virtual std::string GetResultValueByName(const std::string& id) const;
    virtual std::string GetResultValue(int index) const;
    virtual std::string GetResultXml(int index) const;
    virtual int GetResultCount() const { return m_results.count; }
    virtual void ClearResults() { Clear(m_results); }

    virtual void SetExtraText(const std::string& text) { m_extraText = text; }
    virtual std::string GetExtraText() const { return m_extraText; }

    // The Event element, one element per line, CR LF line ends, indented for an EventList.
    virtual std::string WriteXml() const;

    // Plain fields.
    std::string symbol, codeType, subType, auxTextA, auxTextB, subName, subShortcut, description;
    std::string distanceSymbol, distanceUnit, locationSymbol, locationUnit, codeText;
    int16_t confirm = 0, confirmShift = 0, origin = 0, level = 0, visibility = 0, usingFlag = 0;
    int dataVersion = 0;
    int64_t sampleIndex = -1;
    std::string sampleIndexGroup;
    double locationValue = 0.0;  // base unit of the location unit
    std::string locationGroup;
    double distanceValue;  // base unit of the distance unit; NaN until set
    int64_t auxValue = 0;
    std::string auxText;

private:
    static CDataEventParam* Find(const CObjectCollection<CDataEventParam>& list, const std::string& id);
    static void Clear(CObjectCollection<CDataEventParam>& list);
    static void CopyList(const CObjectCollection<CDataEventParam>& from, CObjectCollection<CDataEventParam>& to);

    int m_eventState = 0;
    char* m_code = nullptr;
    int m_codeSize = 0;
    uint8_t* m_data = nullptr;
    std::string m_extraText;
    CObjectCollection<CDataEventParam> m_params;
    CObjectCollection<CDataEventParam> m_results;
};
