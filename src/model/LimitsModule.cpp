/*
 * Watches the limit table's changed flag and has an event inserted at the record being processed
 * when it is raised. Init must supply the table before Start, which raises the flag so that a run
 * begins with a change pending. Poco exceptions that leave Start, Process, Stop or ProcessData are
 * wrapped with the name of the step that failed.
 */
#include "LimitsModule.h"

#include "DataModel.h"
#include "Limits.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cstdio>

namespace {

// The temp folder joined with a file name, whether or not the folder text ends in a separator.
std::string JoinPath(const std::string& folder, const std::string& fileName)
{
    // An empty folder gives the bare file name, a relative path. Both "/tmp" and "/tmp/" joined
    // with "a.dump" give "/tmp/a.dump".
    if (folder.empty() || folder.back() == '/')
        return folder + fileName;
    return folder + "/" + fileName;
}

}  // namespace

void CLimitsModule::Reset()
{
    CDataModule::Reset();
    m_limits = nullptr;
    m_dump = false;
}

void CLimitsModule::Init(CLimits* limits)
{
    if (limits == nullptr)
        throw ZavLogicException("CLimitsModule::Init - invalid Limits handler!");
    m_limits = limits;
}

void CLimitsModule::Start()
{
    try {
        CDataModule::Start();
        m_dump = ReadDumpSwitch(NumericValue::DumpLimitsModule);
        // The base class's Init does not set the table, so a module set up through that one alone
        // fails here, before it processes records.
        if (m_limits == nullptr)
            throw ZavLogicException("CLimitsModule::Init - invalid Limits handler!");
        m_limits->SetChanged(true);
    } catch (const Poco::Exception& e) {
        throw ZavDataModuleException("LimitsModule::Start", e);
    }
}

void CLimitsModule::Process()
{
    try {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    } catch (const Poco::Exception& e) {
        throw ZavDataModuleException("LimitsModule::Process", e);
    }
}

void CLimitsModule::Stop()
{
    try {
        ProcessPendingRecords();
    } catch (const Poco::Exception& e) {
        throw ZavDataModuleException("LimitsModule::Stop", e);
    }
}

bool CLimitsModule::ProcessData(int recordIndex)
{
    try {
        if (m_buffer == nullptr || m_buffer->Get(recordIndex) == nullptr)
            throw Poco::RuntimeException("Invalid data handler!");
        // With a negative index the flag stays raised, so the change remains pending.
        if (m_limits != nullptr && m_limits->IsChanged() && recordIndex >= 0) {
            // Cleared before the event takes the table's text: a reload meanwhile marks the table
            // changed again and reaches a later record instead of being lost.
            m_limits->SetChanged(false);
            try {
                InsertEvent(recordIndex, 0);
            } catch (...) {
                // No event was completed, so the change is marked pending again. Catching
                // everything covers exceptions that are not Poco's as well.
                m_limits->SetChanged(true);
                throw;
            }
        }
        if (m_dump)
            WriteDump(recordIndex, "");
        return true;
    } catch (const Poco::Exception& e) {
        throw ZavDataModuleException("LimitsModule::ProcessData", e);
    }
}

// Returns false when there is no table or the event is null; the arguments for sample and purpose
// do not matter, since the text covers the whole table.
bool CLimitsModule::FillEvent(int64_t sampleIndex, int argument, CDataEvent* event)
{
    (void)sampleIndex;
    (void)argument;
    return m_limits != nullptr && m_limits->FillEvent(event);
}

void CLimitsModule::WriteDump(int recordIndex, const std::string& text)
{
    char fileName[64];
    // The width 4 pads with zeros but does not cut: index 7 gives LimitsModule_0007.dump and 12345
    // gives LimitsModule_12345.dump.
    std::snprintf(fileName, sizeof(fileName), "LimitsModule_%0*ld.dump", 4, static_cast<long>(recordIndex));
    const std::string path = JoinPath(m_dataModel->GetTempDir(), fileName);
    try {
        DataFile::WriteNew(path, text);
    } catch (const Poco::Exception&) {
        throw ZavLogicException(Poco::format("Cannot save into file '%s'!", path), 1);
    }
}
