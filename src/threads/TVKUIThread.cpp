// The trolley connection's state tests, custom-data keys, user and line information, measurement
// description, notes commands and track events.
#include "TVKUIThread.h"
#include "UserInfoRefusal.h"

#include "core/DataVectorBuffer.h"
#include "core/ErrorBox.h"
#include "core/ExceptionChain.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "messages/MessageBuilder.h"
#include "model/DataModel.h"
#include "trolley/TVKDataModel.h"
#include "trolley/TVKEventParserXML.h"
#include "model/DomainBase.h"
#include "model/MeasHWBoard.h"
#include "model/NumericValue.h"
#include "model/SWVersion.h"
#include "model/SystemDescription.h"
#include "model/Segment.h"
#include "model/Signal.h"
#include "modules/Calibration.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/String.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

const Poco::LocalDateTime kEpochLocal(1970, 1, 1, 0, 0, 0);
// The custom data of the event list.
const char* const kEventListKey = "events";

}  // namespace

CTVKUIThread::CTVKUIThread(const Poco::Net::StreamSocket& socket, CDataModel* dataModel)
    : CUIThread(socket, dataModel)
{
}

bool CTVKUIThread::IsReEvaluatingState(const SystemState& state)
{
    return state == SystemState::Recalculate || state == SystemState::RecalculateStart ||
           state == SystemState::RecalculateStop;
}

bool CTVKUIThread::IsOfflineState(const SystemState& state)
{
    return state == SystemState::Preview || state == SystemState::Prepare || state == SystemState::Finish;
}

bool CTVKUIThread::IsCalibrationStartingState(const SystemState& state)
{
    return state == SystemState::HwStart || state == SystemState::Idle || state == SystemState::Start;
}

bool CTVKUIThread::IsCalibrationStoppingState(const SystemState& state)
{
    return state == SystemState::Stop || state == SystemState::Idle || state == SystemState::HWStop;
}

bool CTVKUIThread::IsMeasurementOpenOrRunning()
{
    // Else the measurement path names the folder that the next measurement would take, which is not there.
    const SystemState state = m_dataModel->GetState();
    return state == SystemState::Preview || IsMeasureState(state) || IsPauseState(state);
}

CTVKDataModel* CTVKUIThread::GetTrolleyModel() const
{
    return dynamic_cast<CTVKDataModel*>(m_dataModel);
}

void CTVKUIThread::FillCoreStateReEvaluating(zav::protobuf::CoreStateReEvaluating& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetStartTime()));
    CMessageBuilder::FillPattern(*state.mutable_progressmessage(), "Progess :{0} %",
                                 m_dataModel->GetNumericValue(NumericValue::ReEvalProgress));
    state.set_reevaluatefilename(m_dataModel->GetMeasurementName());
}

void CTVKUIThread::FillLocalControlFlag(zav::protobuf::ResponseStatus& response)
{
    response.set_islocalcontrolenabled(m_dataModel->GetState() != SystemState::Init);
}

void CTVKUIThread::ProcessMetaData(const std::string& key, std::string& value)
{
    if (key == "BatteryStatus")
        value = Poco::toLower(StatusLevelToText(m_dataModel->GetBatteryStatus()));
    else if (key == "GPSQuality" || key == "SpeedWarning" || key == "LastStopKm" || key == "LastMeasurementPath")
        value = m_dataModel->GetVariableText(key);
    else if (key == kEventListKey)
        value = WriteEventList();
    else if (key == "ProcessingBacklog")
        value = m_dataModel->DeviceBacklog().Text(m_backlogSeen);
    // The value may be the event list of megabytes: it is written into a line only where debug lines are logged.
    if (m_logger.debug())
        LogWithId(Poco::format("ProcessMetaData :(%s, %s)", key, value), Poco::Message::PRIO_DEBUG);
}

void CTVKUIThread::FillCustomData(zav::protobuf::ResponseCustomData& response,
                                  const zav::protobuf::RequestCustomData& request)
{
    // Every event list of one reply is of one state of the opened measurement: none is opened or closed while
    // the reply is written. A reply without one waits for no open of the other connection.
    const auto& keys = request.keys();
    std::optional<COpenedMeasurementAccess::CDescribing> describing;
    if (std::find(keys.begin(), keys.end(), kEventListKey) != keys.end())
        describing.emplace(m_dataModel->OpenedMeasurement(), false);
    CUIThread::FillCustomData(response, request);
}

std::string CTVKUIThread::WriteEventList()
{
    // Each event is held while it is written (the data thread places events while a measurement runs); the
    // measurement itself is held by the reply (FillCustomData). A GUI reads the list whole, so it is never cut:
    // each event takes its room in the reply being built, and one that does not fit ends the writing, for a list
    // that would not fit is refused.
    return m_dataModel->WriteEventsEvalXml([this](int index, std::size_t bytes) {
        return m_replyRoom.TakeForStep(bytes, kMainDomainName, kEventsSignal, index);
    });
}

std::string CTVKUIThread::CheckUserInfo(const zav::protobuf::UserInfo& userInfo)
{
    return UserInfoRefusal(userInfo, m_dataModel->Configuration.DescribedStartKmUnit());
}

std::string CTVKUIThread::SetUserInfo(const zav::protobuf::UserInfo& userInfo)
{
    const std::string refusal = CheckUserInfo(userInfo);
    if (!refusal.empty())
        return refusal;
    const int debug = Poco::Message::PRIO_DEBUG;
    Log("UserInfo::Name = '" + userInfo.name() + "'", debug);
    Log("UserInfo::Note = '" + userInfo.note() + "'", debug);
    Log("UserInfo::Kilometrage = '" + std::to_string(userInfo.kilometrage()) + "'", debug);
    Log("UserInfo::Orientation = '" + std::to_string(userInfo.orientation()) + "'", debug);
    Log("UserInfo::StartKm = '" + TextFormat::FormatDouble(userInfo.startkm()) + "'", debug);
    for (const zav::protobuf::KeyValue& entry : userInfo.customdata())
        Log("UserInfo:|" + entry.key() + " = '" + entry.value() + "'", debug);

    const std::optional<int> singleLine = StoreUserInfo(userInfo);
    // The variables keep their own lock: they are set once the configuration is let go.
    m_dataModel->SetVariableValue(NumericValueName(NumericValue::Kilometrage),
                                  static_cast<double>(userInfo.kilometrage()));
    m_dataModel->SetVariableValue(NumericValueName(NumericValue::Orientation),
                                  static_cast<double>(userInfo.orientation()));
    m_dataModel->SetVariableValue(NumericValueName(NumericValue::StartKm), userInfo.startkm());
    if (singleLine)
        m_dataModel->SetVariableValue("SingleLine", static_cast<double>(*singleLine));
    return "";
}

std::optional<int> CTVKUIThread::StoreUserInfo(const zav::protobuf::UserInfo& userInfo)
{
    CConfiguration& configuration = m_dataModel->Configuration;
    // The other connection may be describing the system meanwhile: it is told these settings whole or not yet.
    const std::unique_lock<std::mutex> held = configuration.HoldDescription();
    configuration.Kilometrage = userInfo.kilometrage();
    configuration.Orientation = userInfo.orientation();
    configuration.StartKm = userInfo.startkm();
    // The GUI's name and note are the line's; the operator's own Name and Note stay as configured.
    configuration.LineName = userInfo.name();
    configuration.LineDescription = userInfo.note();
    std::optional<int> singleLine;
    for (const zav::protobuf::KeyValue& entry : userInfo.customdata()) {
        const std::string& key = entry.key();
        if (key == "SingleLine") {
            singleLine = SingleLineValue(entry.value());
            configuration.SingleLine = *singleLine;
        } else if (key == "Line name") {
            configuration.LineName = entry.value();
        } else if (key == "Line description") {
            configuration.LineDescription = entry.value();
        } else if (key == "Line code") {
            configuration.LineCode = entry.value();
        } else if (key == "Line track") {
            configuration.LineTrack = entry.value();
        }
    }
    return singleLine;
}

void CTVKUIThread::FillDescription(zav::protobuf::UserInfo& userInfo, const CSystemDescription& described)
{
    userInfo.set_name(described.name);
    userInfo.set_note(described.note);
    userInfo.set_kilometrage(described.kilometrage);
    userInfo.set_orientation(described.orientation);
    userInfo.set_startkm(described.startKm);
    const auto add = [&userInfo](const std::string& key, const std::string& value) {
        zav::protobuf::KeyValue* entry = userInfo.add_customdata();
        entry->set_key(key);
        entry->set_value(value);
    };
    add("SingleLine", std::to_string(described.singleLine));
    add("Line name", described.lineName);
    add("Line code", described.lineCode);
    add("Line track", described.lineTrack);
    add("Line description", described.lineDescription);
    add("MeasurementNotes", m_dataModel->GetVariableText("MeasurementNotes"));
    add("RecordingDate", Poco::DateTimeFormatter::format(m_dataModel->GetStartTime(), "%y%m%d%H%M%S"));
}

int64_t CTVKUIThread::BuildDateMs(const CSWVersion& version)
{
    // A version date that is no date must not cost the GUI its measurement description.
    try {
        return LocalDateTimeToMs(version.GetDate());
    } catch (const Poco::SyntaxException&) {
        return LocalDateTimeToMs(kEpochLocal);
    }
}

void CTVKUIThread::AddSignalInfos(zav::protobuf::ResponseMeasurementInfo& response, bool storedOpen)
{
    for (int i = 0; i < m_dataModel->Signals.count; ++i) {
        CSignal* signal = m_dataModel->Signals.items[i];
        if (signal == nullptr)
            continue;
        CDomainBase* domain = m_dataModel->FindDomainOfSignal(signal);
        if (domain == nullptr || !domain->IsListed())
            continue;
        // A closed measurement's loaders still count its steps: no measurement open has none.
        const int sampleCount = storedOpen ? GetDomainSampleCount(domain->GetName()) : 0;
        zav::protobuf::SignalInfo* info = response.add_signalinfo();
        zav::protobuf::SignalKey* key = info->mutable_signalkey();
        key->set_domain(domain->GetName());
        key->set_signalid(signal->GetSymbol());
        key->set_israwdata(false);
        const int32_t type = signal->GetSignalDataType();
        info->set_signaldatatype(zav::protobuf::SignalDataType_IsValid(type)
                                     ? static_cast<zav::protobuf::SignalDataType>(type)
                                     : zav::protobuf::yValues);
        info->set_numberofsamples(static_cast<uint64_t>(sampleCount));
        if (BindRequestedSignal(*key, sampleCount, m_bufferedRanges, m_bufferedRanges.count, false))
            ++m_bufferedRanges.count;
    }

}

void CTVKUIThread::AddEventsInfo(zav::protobuf::ResponseMeasurementInfo& response)
{
    const int domainIndex = FindDomainIndex(kMainDomainName);
    const CDomainBase* domain = domainIndex >= 0 ? m_dataModel->Domains.items[domainIndex] : nullptr;
    const CDataVectorBuffer* events = m_dataModel->GetEventBuffer();
    if (domain == nullptr || !domain->IsListed() || events == nullptr)
        return;
    // Events are numbered from 0 in the buffer, the stored ones as the open loaded them.
    const int indexCount = events->GetLast() + 1;
    zav::protobuf::SignalInfo* info = response.add_signalinfo();
    zav::protobuf::SignalKey* key = info->mutable_signalkey();
    key->set_domain(kMainDomainName);
    key->set_signalid(kEventsSignal);
    key->set_israwdata(false);
    info->set_signaldatatype(zav::protobuf::stringData);
    info->set_numberofsamples(static_cast<uint64_t>(indexCount));
    if (BindRequestedSignal(*key, indexCount, m_bufferedRanges, m_bufferedRanges.count, false))
        ++m_bufferedRanges.count;
}

void CTVKUIThread::FillMeasurementInfo(zav::protobuf::ResponseMeasurementInfo& response)
{
    // The loaders' record counts, the stored header and the events are read while no open or close changes
    // them, and no request of another connection is half way through one.
    const COpenedMeasurementAccess::CDescribing describing(m_dataModel->OpenedMeasurement(), true);
    response.set_filename(m_dataModel->GetMeasurementName());
    for (int i = 0; i < m_dataModel->Domains.count; ++i) {
        CDomainBase* domain = m_dataModel->Domains.items[i];
        if (domain == nullptr || !domain->IsListed())
            continue;
        zav::protobuf::DomainDistanceStep* step = response.add_domaindistancesteps();
        step->set_domain(domain->GetName());
        step->set_step(domain->GetSamplingStep());
    }

    ClearBufferedRanges();
    // One record per signal and one for the events.
    m_bufferedRanges.records.resize(static_cast<std::size_t>(std::max(0, m_dataModel->Signals.count)) + 1);
    AddSignalInfos(response, describing.IsOpen());
    AddEventsInfo(response);

    // Copied at once and encoded after: a stop's reload, a device's board entry or the other connection's start
    // waits for no encoding, and the description is the one before the change or after it.
    const CSystemDescription described = m_dataModel->Configuration.Describe();
    zav::protobuf::Description* description = response.mutable_description();
    description->set_identification(m_dataModel->GetSystemIdentification());
    if (!described.measSW.name.empty()) {
        zav::protobuf::ApplicationVersion* version = description->add_measswversion();
        version->set_applicationname(described.measSW.name);
        version->set_version(described.measSW.version);
        version->set_scmversion(described.measSW.scmVersion);
        version->set_builddate(BuildDateMs(described.measSW));
    }
    for (const CMeasHWBoard& board : described.boards) {
        zav::protobuf::HardwareVersion* version = description->add_hwversion();
        version->set_id(board.name);
        version->set_version(board.version);
    }
    FillDescription(*response.mutable_userinfo(), described);
}

std::string CTVKUIThread::ExecuteCustomCommand(const std::string& commandId)
{
    // A command without a parameter carries no note: nothing to do.
    if (m_customCommand.parameters_size() == 0)
        return "";
    const std::string& note = m_customCommand.parameters(0).value();
    if (commandId == "SetMeasurementNotes") {
        CTVKDataModel* trolley = GetTrolleyModel();
        if (trolley == nullptr)
            throw ZavLogicException("TVKUIThread::ExecuteCustomCommand - the data model keeps no measurement notes");
        // The notes go to the measurement open now, whole: not to the moment within another connection's
        // re-open, and one save after the other.
        const COpenedMeasurementAccess::CDescribing describing(m_dataModel->OpenedMeasurement(), true);
        if (!IsMeasurementOpenOrRunning() || !trolley->HasMeasurementFolder())
            return "Cannot save MeasurementNotes - no measurement is open!";
        // The notes are served back in the GUI's string fields: a note that is not clean UTF-8 text is
        // refused, and Notes.txt keeps what it held.
        const std::string fault = UserTextFault(note);
        if (!fault.empty())
            return "Cannot save MeasurementNotes - " + fault;
        std::string reason;
        if (!trolley->SaveMeasurementNotes(note, &reason))
            return "Cannot save MeasurementNotes! " + reason;
    } else if (commandId == "SetCalibrationNotes") {
        const std::shared_ptr<CCalibration> calibration = m_dataModel->ShareCalibration();
        // The first calibration's start takes its note from cfg_zav.xml: a note set before would be lost unseen.
        if (calibration == nullptr)
            return "Cannot set CalibrationNotes - no calibration has started, start one to set its notes!";
        // The note goes into cfg_zav.xml, which every later start loads: a note its loader would refuse is
        // refused now, so the operator learns it before the save.
        const std::string fault = CSegment::CalibrationNoteFault(note);
        if (!fault.empty())
            return "Cannot set CalibrationNotes - " + fault;
        calibration->SetNote(note);
    }
    return "";
}

void CTVKUIThread::ProcessCommandInsertTrackEvents()
{
    std::string error;
    // What was stored of an accepted text that held more than its first event: the answer stays successful,
    // since the first is kept, and says what was not taken.
    std::string untaken;
    CTVKDataModel* trolley = GetTrolleyModel();
    for (int i = 0; i < m_commandInsertTrackEvents.trackeventsxml_size(); ++i) {
        const std::string& text = m_commandInsertTrackEvents.trackeventsxml(i);
        Log(Poco::format("InsertEvent [%d]: \n%s\n", i, text), Poco::Message::PRIO_INFORMATION);
        try {
            if (trolley == nullptr)
                throw ZavLogicException("TVKUIThread::ProcessCommandInsertTrackEvents - the data model keeps no GUI events");
            trolley->InsertGuiEventXML(text);
            const int elements = CTVKEventParserXML::CountEventElements(text);
            if (elements > 1) {
                const std::string note = Poco::format(
                    "Event[%d]: the text holds %d Event elements: the first is stored, the rest were not taken", i,
                    elements);
                Log(note, Poco::Message::PRIO_WARNING);
                untaken += (untaken.empty() ? "" : "; ") + note;
            }
        } catch (const Poco::Exception& exception) {
            // The log keeps the framed report; the GUI reads the reason as one line.
            const std::string refusal = Poco::format("Cannot insert Event[%d]", i);
            LogException(refusal, exception);
            error = refusal + ": " + ExceptionMessageChain(exception);
        }
    }
    if (!error.empty() && !untaken.empty())
        error += "; " + untaken;
    SendSuccessResponse(error.empty(), error.empty() ? untaken : error);
}

bool CTVKUIThread::HasMeasurementStopTime()
{
    return m_dataModel->GetStopTime() > kEpochLocal;
}
