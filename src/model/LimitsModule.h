// The processing module that turns every change of the data model's limit table into one "SetLimits"
// event, placed on the next processed record, so that the stored measurement and the GUI receive the
// limits in force from that record on. A run's start marks the limits changed, so every run begins with
// the limits in force. With the constant DumpLimitsModule set it leaves an empty dump file per processed
// record in the temp folder, as a trace of which records the module saw.
#pragma once

#include "processing/DataModule.h"

#include <string>

class CLimits;

class CLimitsModule : public CDataModule {
public:
    CLimitsModule() = default;

    // Base reset, no table, no dump.
    void Reset() override;
    // Cursor := 0, reads DumpLimitsModule, marks the limits changed.
    void Start() override;
    // Processes the records left, without the dropped-record check.
    void Stop() override;
    // Processes every record from the cursor to the newest; a record dropped by the ring before the
    // module saw it raises "Missing data processed = {0}, first = {1}" (wrapped).
    void Process() override;
    // Fills the event from the limit table.
    bool FillEvent(int64_t sampleIndex, int argument, CDataEvent* event) override;

    // A null table raises ZavLogicException "CLimitsModule::Init - invalid Limits handler!".
    using CDataModule::Init;
    virtual void Init(CLimits* limits);
    // One record: a "SetLimits" event when the limits changed, the dump file when switched on.
    bool ProcessData(int recordIndex) override;
    // Creates or truncates LimitsModule_<index, at least four digits>.dump in the temp folder and writes
    // the text; a failure raises ZavLogicException "Cannot save into file '%s'!" with the full path.
    virtual void WriteDump(int recordIndex, const std::string& text);

    CLimits* GetLimits() const { return m_limits; }
    bool IsDumpOn() const { return m_dump; }

private:
    CLimits* m_limits = nullptr;
    bool m_dump = false;
};
