/*
 * Computes one km value per record from the track distance and a running offset. Start resolves
 * names to signals and variables and copies start km and direction; after that a master's formula
 * changes only through the events that ProcessEvent meets. ProcessData applies those events first
 * and then evaluates CalcKm, so the order within a record matters. A slave skips events and
 * variables and calls CalcKm of its master with a track distance from its own buffer, so its
 * result depends on how far the master has got.
 */
#include "KmModule.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/TextFormat.h"
#include "core/UnitConverter.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "model/StepEvents.h"
#include "model/Variable.h"

#include <Poco/Format.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

#include <limits>

namespace {

std::string Metres(double value)
{
    return Poco::NumberFormatter::format(value, 2);
}

// Binds the accessor with the signal's value size and count.
void Bind(CSignalDataAccessor<double>& accessor, CDataVectorBuffer* buffer, CSignal* signal)
{
    accessor.Init(buffer, signal);
    accessor.SetValueSize(static_cast<int32_t>(signal->GetDataHandler()->GetValueSize()));
    accessor.SetValueCount(static_cast<int32_t>(signal->GetDataHandler()->GetValueCount()));
}

// The parameter's "Unit" attribute, empty when it has none.
std::string UnitOf(const CDataEventParam& parameter)
{
    for (int i = 0; i < parameter.GetAttributeCount(); ++i)
        if (parameter.GetAttributeName(i) == "Unit")
            return parameter.GetAttributeValue(i);
    return "";
}

}  // namespace

CKmModule::CKmModule()
{
    SetEventFilter(kEventFilter);
}

void CKmModule::Reset()
{
    CDataModule::Reset();
    SetEventFilter(kEventFilter);
    m_startKmName.clear();
    m_kilometrageName.clear();
    m_orientationName.clear();
    m_lastStopName.clear();
    m_trackName.clear();
    m_kmName.clear();
    m_startKmVariable = m_kilometrageVariable = m_orientationVariable = m_lastStopVariable = nullptr;
    m_trackSignal = m_kmSignal = nullptr;
    m_master = nullptr;
    m_correction = 0.0;
    m_startKm = 0.0;
    m_direction = 1;
}

void CKmModule::SetSignals(const std::string& trackSignal, const std::string& kmSignal,
                           const std::string& startKmVariable, const std::string& kilometrageVariable,
                           const std::string& orientationVariable, const std::string& lastStopVariable)
{
    // Only names are stored here; Start looks them up, so new names have no effect on a running
    // module until the next Start.
    m_trackName = trackSignal;
    m_kmName = kmSignal;
    m_startKmName = startKmVariable;
    m_kilometrageName = kilometrageVariable;
    m_orientationName = orientationVariable;
    m_lastStopName = lastStopVariable;
}

void CKmModule::InistAsSlave(const std::string& trackSignal, const std::string& kmSignal, CKmModule* master)
{
    if (master == nullptr)
        throw ZavLogicException("KmModule::InistAsSlave - invalid Master KM Module!");
    m_master = master;
    m_trackName = trackSignal;
    m_kmName = kmSignal;
}

CSignal* CKmModule::FindSignal(const std::string& symbol) const
{
    for (int i = 0; i < m_dataModel->Signals.count; ++i) {
        CSignal* signal = m_dataModel->Signals.items[i];
        if (signal != nullptr && signal->GetSymbol() == symbol)
            return signal;
    }
    return nullptr;
}

CVariable* CKmModule::FindVariable(const std::string& name) const
{
    CVariable* variable = m_dataModel->Variables.Find(name);
    if (variable == nullptr)
        throw ZavDataModuleException(Poco::format("KmModule::Start - Unknown variable : %s", name));
    return variable;
}

void CKmModule::Start()
{
    RunWrapped("KmModule - Start - ", [&] {
        CDataModule::Start();
        // FindSignal and FindVariable use the model without a check, so this has to come before
        // them.
        if (m_dataModel == nullptr)
            throw ZavDataModuleException("DataModule - init - incorrect inicialization!");
        m_trackSignal = FindSignal(m_trackName);
        if (m_trackSignal == nullptr)
            throw ZavDataModuleException(Poco::format("KmModule::Start - Unknown Track signal : %s", m_trackName));
        Bind(m_track, m_buffer, m_trackSignal);
        m_kmSignal = FindSignal(m_kmName);
        if (m_kmSignal == nullptr)
            throw ZavDataModuleException(Poco::format("KmModule::Start - Unknown Km signal : %s", m_kmName));
        Bind(m_km, m_buffer, m_kmSignal);
        // InistAsSlave sets no variable names, so the lookups below are for a master only; a slave
        // uses start km, direction and correction of its master.
        if (IsSlave())
            return;
        m_startKmVariable = FindVariable(m_startKmName);
        m_kilometrageVariable = FindVariable(m_kilometrageName);
        m_orientationVariable = FindVariable(m_orientationName);
        m_lastStopVariable = FindVariable(m_lastStopName);
        m_correction = 0.0;
        // Read once: a later change of these variables does not reach a running module.
        m_startKm = m_startKmVariable->ToDouble();
        m_direction = m_kilometrageVariable->ToInt();
        m_orientation = m_orientationVariable->ToInt();
    });
}

void CKmModule::Stop()
{
    RunWrapped("KmModule - Stop - ", [&] {
        ProcessPendingRecords();
        Log("KmModule - Stop - DataBuffer flushed", Poco::Message::PRIO_NOTICE);
    });
}

void CKmModule::Process()
{
    RunWrapped("KmModule - Process - ", [&] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

double CKmModule::TrackAt(int recordIndex) const
{
    // NaN is the fallback value; it carries through CalcKm into the km, whereas 0 would look like
    // a real position at the start.
    return m_track.Get(recordIndex, std::numeric_limits<double>::quiet_NaN());
}

double CKmModule::CalcKm(double trackDistance) const
{
    return m_startKm + m_correction + m_direction * trackDistance;
}

double CKmModule::GetKmAtRecord(int recordIndex) const
{
    return CalcKm(TrackAt(recordIndex));
}

double CKmModule::GetMasterKmAtRecord(int recordIndex) const
{
    // The index belongs to this module's buffer, so the track distance is read here and only the
    // formula comes from the master.
    return m_master != nullptr ? m_master->CalcKm(TrackAt(recordIndex)) : GetKmAtRecord(recordIndex);
}

bool CKmModule::ProcessData(int recordIndex)
{
    return RunWrapped("KmModule - ProcessData - ", [&] {
        if (m_buffer->Get(recordIndex) == nullptr)
            throw Poco::RuntimeException("Invalid data handler!");
        double km = 0.0;
        if (IsSlave()) {
            km = GetMasterKmAtRecord(recordIndex);
        } else {
            // Events come first, because they change the correction and direction that the next
            // line uses.
            ProcessEvent(recordIndex);
            km = GetKmAtRecord(recordIndex);
            if (m_lastStopVariable != nullptr)
                m_lastStopVariable->SetValue(TextFormat::FormatDouble(km));
        }
        m_km.Write(recordIndex, km);
        m_km.MarkWritten(recordIndex);
        return true;
    });
}

bool CKmModule::ReadLength(const CDataEventParam* parameter, double& metres)
{
    if (parameter == nullptr)
        return false;
    double value = 0.0;
    // On failure metres keeps the caller's value, and ProcessEvent then drops the event without
    // touching the correction.
    if (!Poco::NumberParser::tryParseFloat(parameter->GetValue(), value))
        return false;
    const std::string given = UnitOf(*parameter);
    const std::string unit = given.empty() ? std::string("m") : given;
    metres = UnitConverter::ToBase(unit, value);
    return true;
}

void CKmModule::ProcessEvent(int recordIndex)
{
    const CDataVector* previous = m_buffer->Get(recordIndex - 1);
    if (previous == nullptr || m_eventBuffer == nullptr)
        return;
    // Events of one step apply in turn, and GetKmAtRecord is evaluated anew for each, so a later
    // event builds on the correction left by an earlier one.
    StepEvents::ForEach(*previous, *m_eventBuffer, [&](int index) {
        const auto* event = dynamic_cast<const CDataEvent*>(m_eventBuffer->Get(index));
        if (event == nullptr)
            return;
        double metres = 0.0;
        if (event->Content().symbol == "CHKM") {
            if (ReadLength(event->FindParam("ToKm"), metres))
                ChangeKm(GetKmAtRecord(recordIndex), metres);
        } else if (event->Content().symbol == "CORKM") {
            if (ReadLength(event->FindParam("CorKm"), metres))
                CorrectKm(GetKmAtRecord(recordIndex), metres);
        } else if (event->Content().symbol == "TurnVehicle") {
            // No parameter is read: each event flips the present direction, so two on one step
            // cancel out.
            TurnVehicle(recordIndex, -m_direction);
        }
    });
}

void CKmModule::ChangeKm(double currentKm, double newKm)
{
    // With start km 1000, correction 0, direction 1 and track 250 the current km is 1250; a new km
    // of 2000 gives a correction of 750, and 1000 + 750 + 250 reads 2000.
    m_correction = m_correction + newKm - currentKm;
    Log(Poco::format("KmModule : Change KM : %s => %s m (%s)", Metres(currentKm), Metres(newKm), Metres(m_correction)),
        Poco::Message::PRIO_NOTICE);
}

void CKmModule::CorrectKm(double currentKm, double length)
{
    // The sign follows the count: with direction -1 a length of 5 lowers the correction by 5.
    m_correction = m_correction + m_direction * length;
    Log(Poco::format("KmModule : Correction KM : %s => %s m (%s)", Metres(currentKm), Metres(currentKm + length),
                     Metres(m_correction)),
        Poco::Message::PRIO_NOTICE);
}

void CKmModule::TurnVehicle(int recordIndex, int32_t newDirection)
{
    if (newDirection == m_direction)
        return;
    // Uses the old direction, so it must run before the assignment below. With start km 1000,
    // correction 0, direction 1 and track 300 the km is 1300; the correction becomes 600, and 1000
    // + 600 - 300 is 1300 again. This holds where the new direction is the negative of the old
    // one.
    m_correction = m_correction + 2.0 * m_direction * TrackAt(recordIndex);
    m_direction = newDirection;
}
