// The processing chain of one domain: runs its modules in the order they were added over the domain's
// data-vector buffer. Each module keeps its own cursor into the buffer, so a module reads what the
// modules before it wrote into the same record. An exception of one module ends the call.
#pragma once

#include "DataProcessorBase.h"

class CDataModel;
class CDataVectorBuffer;
class CDataVectorBufferState;
class CDataVectorInfo;

class CDataProcessor : public CDataProcessorBase {
public:
    // Every chain of the trolley is built with this capacity.
    static constexpr int kChainCapacity = 20;

    CDataProcessor() = default;

    // Drops the links to the data model and the buffer; returns 0.
    virtual int Reset();
    // Passes the logger to every module, in order.
    void SetLogger(Poco::Logger* logger) override;
    void Start() override;
    void Stop() override;
    void Process() override;
    // Appends the module, then links it to the processor's data model and buffer (an error of that link
    // leaves the module appended). Call Init first.
    void AddModule(CDataModuleBase* module) override;
    // Stores both and takes the buffer's layout and written-range state.
    virtual void Init(CDataModel* dataModel, CDataVectorBuffer* buffer);
    virtual CDataModel* GetModel() const { return m_dataModel; }
    virtual CDataVectorBuffer* GetDataBuffer() const { return m_buffer; }
    virtual CDataVectorInfo* GetDataInfo() const { return m_info; }
    virtual CDataVectorBufferState* GetBufferState() const { return m_state; }

private:
    CDataModel* m_dataModel = nullptr;
    CDataVectorBuffer* m_buffer = nullptr;
    CDataVectorInfo* m_info = nullptr;
    CDataVectorBufferState* m_state = nullptr;
};
