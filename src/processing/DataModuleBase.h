// The interface through which a data processor drives its modules. It keeps what every module shares
// with the chain: the data model, the cursor (absolute index of the next record the module has not yet
// processed), a missing-data count, and a pair of integers that only the laser block module gives a
// meaning.
#pragma once

#include <cstdint>

namespace Poco {
class Logger;
}

class CDataModel;
class CDataVectorBuffer;

class CDataModuleBase {
public:
    CDataModuleBase() = default;
    virtual ~CDataModuleBase() = default;
    CDataModuleBase(const CDataModuleBase&) = delete;
    CDataModuleBase& operator=(const CDataModuleBase&) = delete;

    // Zeroes the pair, the counters and the data model.
    virtual void Reset();
    virtual void SetPair(int32_t first, int32_t second);
    // Modules keep their own logger; the chain's logger is not taken over.
    virtual void SetLogger(Poco::Logger* logger) { (void)logger; }
    // Missing-data count and cursor := 0.
    virtual void Start();
    virtual void Stop() {}
    virtual void Process() {}
    // Hooks of the event processor module.
    virtual void OnEventHook1(int argument) { (void)argument; }
    virtual void OnEventHook2(int argument) { (void)argument; }
    virtual void OnEventHook3(int argument) { (void)argument; }
    virtual void OnEventHook4(int first, int second)
    {
        (void)first;
        (void)second;
    }
    virtual int32_t GetMissingCount() const { return m_missingCount; }
    virtual int32_t GetCursor() const { return m_cursor; }
    virtual int32_t GetPairSecond() const { return m_pairSecond; }
    virtual int32_t GetPairFirst() const { return m_pairFirst; }

    // Links the module to the data model and the records it works on; the processor calls it when the
    // module is added.
    virtual void Init(CDataModel* dataModel, CDataVectorBuffer* buffer) = 0;

protected:
    int32_t m_pairFirst = 0;
    int32_t m_pairSecond = 0;
    int32_t m_missingCount = 0;
    int32_t m_cursor = 0;
    CDataModel* m_dataModel = nullptr;
};
