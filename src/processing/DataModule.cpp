/*
 * Links a module to its data model and buffers and gives derived modules their shared services.
 * Init and SetEventBuffer cache each buffer's layout and state next to the buffer pointer, and the
 * lookups of constants, domain and events work from these links. Records are handled by a cursor
 * walk that hands each index to the virtual ProcessData and can be resumed where it ended. Events
 * go through reserve, stamp, FillEvent and then commit or cancel, so derived classes normally
 * supply only ProcessData and FillEvent.
 */
#include "DataModule.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"
#include "model/DomainBase.h"
#include "model/SignalDataHandler.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <cmath>
#include <limits>

namespace {

// Halves upward; NaN and values beyond the 32-bit range give the lowest value, as the x86 conversion
// does, instead of the undefined result of a plain cast.
int32_t RoundHalfUp(double value)
{
    const double rounded = std::floor(value + 0.5);
    // The test is negated so that NaN, which fails both comparisons, also enters the branch. The
    // upper edge counts after rounding: 2147483647.5 becomes 2147483648 and gives the lowest
    // value.
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

}  // namespace

void CDataModule::Reset()
{
    // The base clears the data model and the cursor; the logger pointer is kept across a reset.
    CDataModuleBase::Reset();
    m_buffer = nullptr;
    m_info = nullptr;
    m_state = nullptr;
    m_eventBuffer = nullptr;
    m_eventInfo = nullptr;
    m_eventState = nullptr;
    m_eventFilter.clear();
}

void CDataModule::Init(CDataModel* dataModel, CDataVectorBuffer* buffer)
{
    if (dataModel == nullptr || buffer == nullptr)
        throw ZavDataModuleException("DataModule - init - incorrect inicialization!");
    // Nothing is assigned until both pointers are checked, so a refused call leaves the earlier
    // links as they were.
    m_dataModel = dataModel;
    m_buffer = buffer;
    m_info = buffer->GetInfo();
    m_state = buffer->GetState();
}

void CDataModule::SetEventBuffer(CDataVectorBuffer* eventBuffer)
{
    if (eventBuffer == nullptr)
        throw ZavDataModuleException("DataModule::SetEventBuffer - incorrect inicialization!");
    m_eventBuffer = eventBuffer;
    m_eventInfo = eventBuffer->GetInfo();
    m_eventState = eventBuffer->GetState();
}

std::string CDataModule::GetConstantText(const std::string& name)
{
    return m_dataModel->GetVariableText(name);
}

std::string CDataModule::GetConstantText(const std::string& name, const std::string& defaultValue)
{
    return m_dataModel->GetVariableText(name, defaultValue);
}

double CDataModule::GetConstant(const std::string& name)
{
    return m_dataModel->GetVariableDouble(name);
}

double CDataModule::GetConstant(const std::string& name, double defaultValue)
{
    return m_dataModel->GetVariableDouble(name, defaultValue);
}

int32_t CDataModule::GetConstantInt(const std::string& name)
{
    // Reads through the virtual GetConstant, so an override of the number lookup also changes the
    // integers.
    return RoundHalfUp(GetConstant(name));
}

int32_t CDataModule::GetConstantInt(const std::string& name, int32_t defaultValue)
{
    // A whole default survives the trip through double and the rounding unchanged: 7 becomes 7.5,
    // then 7.
    return RoundHalfUp(GetConstant(name, static_cast<double>(defaultValue)));
}

CDomainBase* CDataModule::GetDomain()
{
    if (m_dataModel == nullptr || m_info == nullptr || m_info->GetCount() == 0)
        return nullptr;
    // Entry 0 exists here because the empty layout was turned away above; an entry of another type
    // gives no domain.
    auto* handler = dynamic_cast<CSignalDataHandler*>(m_info->GetAt(0));
    if (handler == nullptr || handler->GetSignal() == nullptr)
        return nullptr;
    return m_dataModel->FindDomainOfSignal(handler->GetSignal());
}

CSegment* CDataModule::GetSegment()
{
    CDomainBase* domain = GetDomain();
    return domain != nullptr ? domain->GetSegment() : nullptr;
}

int CDataModule::InsertEvent(CDataVectorBuffer* eventBuffer, int64_t sampleIndex, int argument,
                             const CDataEvent* source)
{
    if (eventBuffer == nullptr)
        return -1;
    const int index = eventBuffer->Reserve();
    auto* event = index >= 0 ? dynamic_cast<CDataEvent*>(eventBuffer->Get(index)) : nullptr;
    // A buffer that cannot reserve (not initialised, read-only) or that holds no events would otherwise
    // hand out a record that is not there; the event would be lost without a word.
    if (event == nullptr) {
        // A reserved slot that holds something other than an event is given back before the throw.
        if (index >= 0)
            eventBuffer->Cancel(index);
        throw ZavDataModuleException("DataModule::InsertEvent - event buffer cannot take an event!");
    }
    try {
        // The copy comes before the stamps; the other way round, the source's key, index and
        // sample index would replace the new ones.
        if (source != nullptr)
            event->CopyFrom(source);
        event->SetKey(static_cast<double>(index));
        event->SetAbsIndex(index);
        auto& content = event->Content();
        content.sampleIndex = sampleIndex;
        content.locationValue = std::numeric_limits<double>::quiet_NaN();
        content.distanceValue = std::numeric_limits<double>::quiet_NaN();
        // Runs after the stamping, so an override can replace the NaN location and distance.
        // Commit is inside the try as well, so an exception from it also cancels the reservation.
        if (FillEvent(sampleIndex, argument, event))
            return eventBuffer->Commit(index);
    } catch (...) {
        // A half-filled reservation must not stay pending: the next reservation would commit it.
        eventBuffer->Cancel(index);
        throw;
    }
    // Reached only when FillEvent refused the event.
    eventBuffer->Cancel(index);
    return -1;
}

int CDataModule::InsertEvent(int64_t sampleIndex, int argument)
{
    return InsertEvent(m_eventBuffer, sampleIndex, argument, nullptr);
}

bool CDataModule::FillEvent(int64_t sampleIndex, int argument, CDataEvent* event)
{
    (void)sampleIndex;
    (void)argument;
    (void)event;
    return true;
}

CDataEvent* CDataModule::GetEvent(const int* eventIndices, int count, const std::string& symbols)
{
    if (m_eventBuffer == nullptr || eventIndices == nullptr)
        return nullptr;
    // The order of the indices decides which match wins, not the order of the symbols. An invalid
    // index raises only if it comes before the first match; a count of 0 gives null.
    for (int i = 0; i < count; ++i) {
        auto* event = dynamic_cast<CDataEvent*>(m_eventBuffer->Get(eventIndices[i]));
        if (event == nullptr)
            throw ZavRuntimeException("DataModule::GetEvent - invalid Event handler!");
        if (symbols.find(event->Content().symbol) != std::string::npos)
            return event;
    }
    return nullptr;
}

CDataEvent* CDataModule::GetEvent(const int* eventIndices, int count)
{
    return GetEvent(eventIndices, count, m_eventFilter);
}

Poco::Logger& CDataModule::GetLogger()
{
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}

void CDataModule::Log(const std::string& text, int priority)
{
    if (priority < Poco::Message::PRIO_FATAL || priority > Poco::Message::PRIO_TRACE)
        return;
    Poco::Logger& logger = GetLogger();
    logger.log(Poco::Message(logger.name(), text, static_cast<Poco::Message::Priority>(priority)));
}

void CDataModule::CheckNoRecordDropped() const
{
    if (m_buffer == nullptr)
        throw ZavDataModuleException("DataModule - init - incorrect inicialization!");
    const int first = m_buffer->GetFirst();
    // A cursor equal to the first record is still in time. With the cursor at 40 and the first
    // record at 55, records 40 to 54 are gone and the call raises.
    if (m_cursor < first)
        throw ZavDataModuleException("Missing data processed = " + std::to_string(m_cursor) +
                                     ", first = " + std::to_string(first));
}

void CDataModule::ProcessPendingRecords()
{
    if (m_buffer == nullptr)
        throw ZavDataModuleException("DataModule - init - incorrect inicialization!");
    // Read once, so records that arrive during the walk wait for the next call.
    const int last = m_buffer->GetLast();
    while (m_cursor <= last) {
        if (!ProcessData(m_cursor))
            return;
        // Moves only after ProcessData has accepted the record, so a refused or throwing record is
        // offered again. With the cursor at 5 and the last record 7, a refusal of 6 leaves the
        // cursor at 6.
        ++m_cursor;
    }
}

bool CDataModule::ProcessData(int recordIndex)
{
    (void)recordIndex;
    return true;
}

bool CDataModule::ReadDumpSwitch(NumericValue dumpSwitch)
{
    // The value is rounded before the test: 0.4 gives 0 and is off, 0.5 gives 1 and is on.
    return GetConstantInt(NumericValueName(dumpSwitch), 0) != 0;
}

std::string CDataModule::GetDumpFolder() const
{
    return m_dataModel != nullptr ? m_dataModel->GetTempDir() : std::string();
}
