// The base of every processing module. It links the module to the data model, to the data-vector buffer
// of its chain and, for modules that place or read events, to an event buffer, and it offers what the
// modules share: the data model's constants, event insertion and lookup, and logging.
#pragma once

#include "DataModuleBase.h"

#include "core/ZavException.h"
#include "model/NumericValue.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <string>

class CDataEvent;
class CDataVectorBufferState;
class CDataVectorInfo;
class CDomainBase;
class CSegment;

class CDataModule : public CDataModuleBase {
public:
    CDataModule() = default;

    // Zeroes the pair, the counters and all links, empties the event-symbol filter.
    void Reset() override;
    void SetLogger(Poco::Logger* logger) override { (void)logger; }
    // Every module except the laser block module answers the pair with 1 and 0.
    int32_t GetPairSecond() const override { return 0; }
    int32_t GetPairFirst() const override { return 1; }

    // Both required, else ZavDataModuleException "DataModule - init - incorrect inicialization!".
    void Init(CDataModel* dataModel, CDataVectorBuffer* buffer) override;
    // Required, else ZavDataModuleException "DataModule::SetEventBuffer - incorrect inicialization!".
    virtual void SetEventBuffer(CDataVectorBuffer* eventBuffer);

    // The data model's constant or variable as text or as a number in its base unit; the forms without
    // default raise the data model's error for an undefined name.
    virtual std::string GetConstantText(const std::string& name);
    virtual std::string GetConstantText(const std::string& name, const std::string& defaultValue);
    virtual double GetConstant(const std::string& name);
    virtual double GetConstant(const std::string& name, double defaultValue);
    // The number brought to the nearest integer, halves upward (2.5 gives 3, -2.5 gives -2).
    virtual int32_t GetConstantInt(const std::string& name);
    virtual int32_t GetConstantInt(const std::string& name, int32_t defaultValue);

    // The domain that holds the module's buffer, found through the signal of the layout's first entry;
    // null when there is none. The segment is that domain's, null without domain.
    virtual CDomainBase* GetDomain();
    virtual CSegment* GetSegment();

    // Reserves an event in the event buffer, copies the source event into it when one is given, stamps
    // key and record index with the reserved index, the sample index, and NaN as location and distance,
    // then lets FillEvent decide: true commits it and returns its index, false cancels it and returns -1.
    // -1 without event buffer.
    virtual int InsertEvent(CDataVectorBuffer* eventBuffer, int64_t sampleIndex, int argument,
                            const CDataEvent* source);
    // Into the module's own event buffer, without source event.
    virtual int InsertEvent(int64_t sampleIndex, int argument);
    // Fills an event reserved by InsertEvent; true commits it. The base keeps the event as stamped.
    virtual bool FillEvent(int64_t sampleIndex, int argument, CDataEvent* event);
    // The first event of the listed indices whose symbol occurs in the symbols text (substring search);
    // null without event buffer or when none matches. An index the event buffer no longer holds raises
    // ZavRuntimeException "DataModule::GetEvent - invalid Event handler!".
    virtual CDataEvent* GetEvent(const int* eventIndices, int count, const std::string& symbols);
    // The same with the module's event-symbol filter.
    virtual CDataEvent* GetEvent(const int* eventIndices, int count);

    // The logger of the module: "ZavLogger", fetched on first use.
    virtual Poco::Logger& GetLogger();
    // Logs at a Poco priority 1 (fatal) to 8 (trace); any other priority logs nothing.
    virtual void Log(const std::string& text, int priority);

    CDataModel* GetDataModel() const { return m_dataModel; }
    CDataVectorBuffer* GetDataBuffer() const { return m_buffer; }
    CDataVectorInfo* GetDataInfo() const { return m_info; }
    CDataVectorBufferState* GetBufferState() const { return m_state; }
    CDataVectorBuffer* GetEventBuffer() const { return m_eventBuffer; }
    const std::string& GetEventFilter() const { return m_eventFilter; }

protected:
    void SetEventFilter(const std::string& symbols) { m_eventFilter = symbols; }
    // The cursor walk that Process and Stop share: ProcessData for every record from the cursor to the
    // newest, the cursor moving past each record that ProcessData accepts; stops at the first refusal.
    void ProcessPendingRecords();
    // Raises ZavDataModuleException "Missing data processed = {0}, first = {1}" when the ring has already
    // dropped the record under the cursor.
    void CheckNoRecordDropped() const;
    // The work of one record; the walk above calls it. The base accepts every record.
    virtual bool ProcessData(int recordIndex);
    // The module's dump switch, the constant "Dump" + the module's name (class name without the leading C) of the
    // values read as numbers: on when it is not 0 (default 0).
    bool ReadDumpSwitch(NumericValue dumpSwitch);
    // The data model's temp folder, where the dump files go.
    std::string GetDumpFolder() const;
    // Runs the operation; a Poco::Exception out of it comes out as ZavDataModuleException with the text
    // (module name, "::" and the operation, as "TVKLaserBlockModule::Start") and the cause nested.
    template <typename Operation>
    auto RunWrapped(const std::string& text, Operation operation) -> decltype(operation())
    {
        try {
            return operation();
        } catch (const Poco::Exception& e) {
            throw ZavDataModuleException(text, e);
        }
    }

    CDataVectorBuffer* m_buffer = nullptr;
    CDataVectorInfo* m_info = nullptr;
    CDataVectorBufferState* m_state = nullptr;
    CDataVectorBuffer* m_eventBuffer = nullptr;
    CDataVectorInfo* m_eventInfo = nullptr;
    CDataVectorBufferState* m_eventState = nullptr;
    std::string m_eventFilter;
    Poco::Logger* m_logger = nullptr;
};
