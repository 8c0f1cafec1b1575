/*
 * Builds events from records. ProcessData parses the request text, then calls InsertEvent once for
 * the module's own buffer and once for the output buffer, and FillEvent completes an event with
 * fixed fields, the distance and the signal values. FillEvent gets the record and the kind of
 * target only through m_record and m_fillingOutput, so ProcessData sets them before an insertion
 * and clears them afterwards. SetParams and SetOutputEventBuffer have to be called before records
 * are processed. The request is cleared last, so a failure on the way leaves its text in the
 * variable.
 */
#include "PointMeasurementModule.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/DataEventParam.h"
#include "model/DataModel.h"
#include "model/DomainBase.h"
#include "model/Signal.h"
#include "model/Variable.h"

#include <Poco/Format.h>
#include <Poco/StringTokenizer.h>

#include <memory>

namespace {

// A value part that does not lie inside the record cannot be read.
bool ValueLiesInRecord(const CDataHandler& handler, const CDataVector& record)
{
    // The bound is inclusive and covers one element: an 8-byte value at offset 12 fits a record of
    // 20 bytes but not one of 19.
    return record.GetData() != nullptr && handler.GetValueOffset() >= 0 &&
           handler.GetValueOffset() + DataTypeInfo::ValueElementSize(handler.GetValueType()) <= record.GetSize();
}

}  // namespace

CPointMeasurementModule::CPointMeasurementModule()
{
    SetEventFilter(kEventFilter);
}

void CPointMeasurementModule::Reset()
{
    CDataModule::Reset();
    SetEventFilter(kEventFilter);
    // The buffer and the request name are gone after this, so SetOutputEventBuffer and SetParams
    // are due again before the next run.
    m_output = nullptr;
    m_outputInfo = nullptr;
    m_outputState = nullptr;
    m_requestName.clear();
    m_request = nullptr;
}

void CPointMeasurementModule::SetParams(const std::string& signalList, const std::string& requestVariable)
{
    m_signalList = signalList;
    m_requestName = requestVariable;
}

void CPointMeasurementModule::SetOutputEventBuffer(CDataVectorBuffer* buffer)
{
    if (buffer == nullptr)
        throw ZavDataModuleException("DataModule::SetOutputEventBuffer - incorrect inicialization!");
    m_output = buffer;
    m_outputInfo = buffer->GetInfo();
    m_outputState = buffer->GetState();
}

void CPointMeasurementModule::Start()
{
    RunWrapped("PointMeasurementModule::Start", [&] {
        CDataModule::Start();
        // A missing model ends in the same exception as an unknown name. The pointer serves only
        // this check; ProcessData goes by the name.
        m_request = m_dataModel != nullptr ? m_dataModel->Variables.Find(m_requestName) : nullptr;
        if (m_request == nullptr)
            throw ZavDataModuleException(
                Poco::format("PointMeasurementModule::Start - Unknown variable : '%s'", m_requestName));
    });
}

void CPointMeasurementModule::Stop()
{
    RunWrapped("PointMeasurementModule::Stop", [&] { ProcessPendingRecords(); });
}

void CPointMeasurementModule::Process()
{
    RunWrapped("PointMeasurementModule::Process", [&] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

bool CPointMeasurementModule::ProcessData(int recordIndex)
{
    return RunWrapped("PointMeasurementModule::ProcessData", [&] {
        const CDataVector* record = m_buffer->Get(recordIndex);
        if (record == nullptr)
            throw Poco::RuntimeException("Invalid data handler!");
        CDataEvent request;
        // Without a parsable request the events start blank: an empty source also clears what an earlier
        // event left in the reused ring slot.
        // The request variable is read and emptied through the model's list, which a GUI writes under its lock.
        if (!m_dataModel->ParseEvent(m_dataModel->GetVariableText(m_requestName), &request))
            request.Reset();
        const CDataEvent* source = &request;
        m_record = record;
        try {
            InsertEvent(m_eventBuffer, recordIndex, recordIndex, source);
            // The first insertion ran with the flag false, so only the event for the output buffer
            // gets placedAtItsDistance.
            m_fillingOutput = true;
            InsertEvent(m_output, recordIndex, recordIndex, source);
        } catch (...) {
            // A later FillEvent must not find the record of a failed run; with null it raises
            // instead of reading a stale one.
            m_record = nullptr;
            m_fillingOutput = false;
            throw;
        }
        m_record = nullptr;
        m_fillingOutput = false;
        // Emptied only now that both events are stored: until then the trolley model refuses a further request,
        // whose text would take this one's place.
        m_dataModel->SetVariableValue(m_requestName, std::string());
        return true;
    });
}

bool CPointMeasurementModule::FillEvent(int64_t sampleIndex, int argument, CDataEvent* event)
{
    (void)sampleIndex;
    auto& content = event->Content();
    content.symbol = "PointMeasurement";
    content.level = 3;
    content.visibility = 1;
    content.usingFlag = 2;
    content.dataVersion = 1;
    // Null outside the insertions of ProcessData, so a call from elsewhere ends here.
    if (m_record == nullptr)
        throw Poco::RuntimeException("Invalid data handler!");
    content.distanceValue = RecordDistance(*m_record);
    content.placedAtItsDistance = m_fillingOutput;
    content.locationValue = 0.0;
    content.sampleIndex = m_dataModel->GetDistanceSampleIndex();
    SetEventParams(event, m_signalList, argument, *m_record);
    return true;
}

double CPointMeasurementModule::RecordDistance(const CDataVector& record)
{
    CDomainBase* domain = GetDomain();
    // Without a domain, a record layout or a matching handler, or with a value outside the record,
    // the model's distance is used and no error is raised, unlike for a signal of the list.
    CDataHandler* handler =
        domain != nullptr && m_info != nullptr ? m_info->FindBySymbol(domain->GetResamplingSignal()) : nullptr;
    if (handler == nullptr || !ValueLiesInRecord(*handler, record))
        return m_dataModel->GetDistance();
    return DataTypeInfo::SignalToFloat64(*handler, record);
}

void CPointMeasurementModule::SetEventParams(CDataEvent* event, const std::string& signalList, int recordIndex,
                                             const CDataVector& record)
{
    const Poco::StringTokenizer names(signalList, "|",
                                      Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
    try {
        // Results already in the event stay, so the room is their count plus the names: 2 results
        // and 3 names need 5.
        event->SetResultCapacity(event->GetResultCount() + static_cast<int>(names.count()));
    } catch (const ZavCollectionException&) {
        // The event already has more room than that (a copied request brought its own results).
    }
    for (const std::string& name : names) {
        CSignal* signal = m_dataModel->FindSignal(name);
        // One unknown name fails the whole call; results added before it are not taken out here.
        if (signal == nullptr)
            throw ZavDataModuleException(
                Poco::format("PointMeasurementModule::SetEventParams - Signal='%s' - unknown signal!", name));
        AddSignalAsResult(event, signal, recordIndex, record);
    }
}

void CPointMeasurementModule::AddSignalAsResult(CDataEvent* event, CSignal* signal, int recordIndex,
                                                const CDataVector& record)
{
    (void)recordIndex;
    // A signal known to the model can still be absent from this record's layout, which is a
    // separate failure from the unknown signal in SetEventParams.
    CDataHandler* handler = m_info != nullptr ? m_info->FindBySymbol(signal->GetSymbol()) : nullptr;
    if (handler == nullptr)
        throw ZavDataModuleException(Poco::format(
            "PointMeasurementModule::AddSignalAsResult - Signal='%s' - invalid data handler!", signal->GetSymbol()));
    if (!ValueLiesInRecord(*handler, record))
        throw ZavDataModuleException(Poco::format(
            "PointMeasurementModule::AddSignalAsResult - Signal='%s' - invalid data handler!", signal->GetSymbol()));
    const double value = DataTypeInfo::SignalToFloat64(*handler, record);
    auto result = std::make_unique<CDataEventParam>("Value", TextFormat::FormatDouble(value), signal->GetUnit(),
                                                    "Float", "", "");
    result->SetAttribute("Signal", signal->GetSymbol());
    // The smart pointer keeps ownership until AddResult has returned, so an exception there frees
    // the result; the release after it leaves the result to the event.
    event->AddResult(result.get());
    result.release();
}
