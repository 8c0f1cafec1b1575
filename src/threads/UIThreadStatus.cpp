// The picture of the core that the polling requests get: one core-state sub-message chosen from the
// requested and the current system state, the notifications queued since this connection last asked,
// the offline state of an opened measurement and the custom-data keys.
#include "UIThread.h"

#include "core/ZavException.h"
#include "messages/MessageBuilder.h"
#include "model/DataModel.h"
#include "modules/Calibration.h"

#include <Poco/Message.h>

#include <memory>
#include <optional>
#include <utility>

namespace {

const int kMicrosecondsPerSecond = 1000000;
const int kMillisecondsPerSecond = 1000;
const int kNotificationTypeErrorWithException = 4;

}  // namespace

int64_t CUIThread::DateTimeToMs(const Poco::DateTime& time)
{
    return time.timestamp().epochMicroseconds() / kMicrosecondsPerSecond * kMillisecondsPerSecond;
}

int64_t CUIThread::LocalDateTimeToMs(const Poco::LocalDateTime& time)
{
    return DateTimeToMs(time.utc());
}

bool CUIThread::FillResponseStatus(zav::protobuf::ResponseStatus& response)
{
    const SystemState current = m_dataModel->GetState();
    const SystemState requested = m_dataModel->GetRequestedState();
    // An error ends the run (a stop that could not write its files, a device that failed) while threads
    // that have not yet taken it are still in Measure: the run is being stopped, and a GUI must never see
    // it measuring again.
    const bool runEndsInError = IsErrorState(requested) && (IsMeasureState(current) || IsPauseState(current));
    if (IsHwStartState(requested)) {
        zav::protobuf::CoreStateHWStarting state;
        FillCoreStateHWStarting(state);
        response.mutable_corestatehwstarting()->CopyFrom(state);
    } else if (IsHwStopState(requested)) {
        zav::protobuf::CoreStateHWStopping state;
        FillCoreStateHWStopping(state);
        response.mutable_corestatehwstopping()->CopyFrom(state);
    } else if (IsStartState(requested)) {
        zav::protobuf::CoreStateMeasurementStarting state;
        FillCoreStateMeasurementStarting(state);
        response.mutable_corestatemeasurementstarting()->CopyFrom(state);
    } else if (IsStopState(requested) || runEndsInError) {
        zav::protobuf::CoreStateMeasurementStopping state;
        FillCoreStateMeasurementStopping(state);
        response.mutable_corestatemeasurementstopping()->CopyFrom(state);
    } else if (IsInitState(current)) {
        zav::protobuf::CoreStateBooting state;
        FillCoreStateBooting(state);
        response.mutable_corestatebooting()->CopyFrom(state);
    } else if (IsHwStandByState(current)) {
        zav::protobuf::CoreStateHWStandby state;
        FillCoreStateHWStandby(state);
        response.mutable_corestatehwstandby()->CopyFrom(state);
    } else if (IsHwUpState(current)) {
        zav::protobuf::CoreStateHWUp state;
        FillCoreStateHWUp(state);
        response.mutable_corestatehwup()->CopyFrom(state);
    } else if (IsMeasureState(current) || IsPauseState(current)) {
        zav::protobuf::CoreStateMeasuring state;
        FillCoreStateMeasuring(state);
        response.mutable_corestatemeasuring()->CopyFrom(state);
    } else if (IsReEvaluatingState(current)) {
        zav::protobuf::CoreStateReEvaluating state;
        FillCoreStateReEvaluating(state);
        response.mutable_corestatereevaluating()->CopyFrom(state);
    } else if (IsUserResponseState(current)) {
        zav::protobuf::CoreStateRequestUserResponse state;
        FillCoreStateRequestUserResponse(state);
        response.mutable_corestaterequestuserresponse()->CopyFrom(state);
    }
    FillLocalControlFlag(response);
    return true;
}

void CUIThread::FillCoreStateBooting(zav::protobuf::CoreStateBooting& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetCoreBootingTime()));
}

void CUIThread::FillCoreStateHWStandby(zav::protobuf::CoreStateHWStandby& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetHwStandByTime()));
}

void CUIThread::FillCoreStateHWUp(zav::protobuf::CoreStateHWUp& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetHwUpTime()));
}

void CUIThread::FillCoreStateHWStarting(zav::protobuf::CoreStateHWStarting& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetHwStartingTime()));
}

void CUIThread::FillCoreStateHWStopping(zav::protobuf::CoreStateHWStopping& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetHwStoppingTime()));
}

void CUIThread::FillCoreStateMeasurementStarting(zav::protobuf::CoreStateMeasurementStarting& state)
{
    m_measurementReported = true;
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetStartTime()));
}

void CUIThread::FillCoreStateMeasuring(zav::protobuf::CoreStateMeasuring& state)
{
    m_measurementReported = true;
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetStartTime()));
    state.set_measurementstate(m_dataModel->GetState() == SystemState::Pause ? zav::protobuf::measurementPaused
                                                                             : zav::protobuf::measurementRunning);
    const int32_t mode = m_dataModel->GetMeasurementMode();
    state.set_measurementmode(zav::protobuf::MeasurementMode_IsValid(mode) ? static_cast<zav::protobuf::MeasurementMode>(mode)
                                                                          : zav::protobuf::continuous);
}

void CUIThread::FillCoreStateMeasurementStopping(zav::protobuf::CoreStateMeasurementStopping& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetStopTime()));
}

void CUIThread::FillCoreStateReEvaluating(zav::protobuf::CoreStateReEvaluating& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetStartTime()));
}

void CUIThread::FillCoreStateRequestUserResponse(zav::protobuf::CoreStateRequestUserResponse& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetUserResponseTime()));
    // A copy of the question's text: another connection's answer may take the request meanwhile.
    CMessageBuilder::FillText(*state.mutable_message(), m_dataModel->GetUserResponseText());
}

void CUIThread::AppendNotifications(google::protobuf::RepeatedPtrField<zav::protobuf::MessageFromCore>& messages)
{
    for (const Poco::AutoPtr<CZAVNotification>& notification : m_dataModel->ReadNotifications(m_notificationReader)) {
        const int32_t type = notification->GetType();
        const int32_t severity = type == kNotificationTypeErrorWithException ? zav::protobuf::MessageFromCore::error : type;
        if (!zav::protobuf::MessageFromCore::Severity_IsValid(severity))
            throw ZavLogicException("UISERVER unknown message severity value");
        zav::protobuf::MessageFromCore* message = messages.Add();
        CMessageBuilder::FillText(*message->mutable_localizablemessage(), notification->GetText());
        message->set_severity(static_cast<zav::protobuf::MessageFromCore::Severity>(severity));
        message->set_timestamp(DateTimeToMs(notification->GetTime()));
        CMessageBuilder::FillText(*message->mutable_maybetechnicaldetails(), notification->GetTechnicalDetail());
    }
}

void CUIThread::FillCustomData(zav::protobuf::ResponseCustomData& response,
                               const zav::protobuf::RequestCustomData& request)
{
    for (const std::string& key : request.keys()) {
        std::string value;
        ProcessMetaData(key, value);
        // A value that did not fit the reply (the event list) has it refused: no later key is read for it.
        if (m_replyRoom.IsCut())
            return;
        zav::protobuf::KeyValue* entry = response.add_data();
        entry->set_key(key);
        entry->set_value(std::move(value));
    }
}

void CUIThread::FillOfflineState(zav::protobuf::ResponseOfflineState& response)
{
    if (m_dataModel->IsReProcessBusy())
        CMessageBuilder::FillPattern(*response.mutable_busymessage(), m_dataModel->GetReProcessMessage(),
                                     m_dataModel->GetReProcessProgress());
    // Only a measurement that reached Preview is open: a folder named by the GUI need not have a name of
    // its own, and after a failed open the model's path falls back to a folder that does not exist. Its folder
    // is read while it stays open, so that neither the data folder a close leaves nor the folder another
    // connection names for its next open passes for it.
    std::string openedPath;
    if (m_dataModel->GetState() == SystemState::Preview) {
        const std::optional<std::string> opened =
            m_dataModel->OpenedMeasurement().ReadOfTheOpenOne([this] { return m_dataModel->GetMeasurementPath(); });
        if (opened) {
            openedPath = *opened;
            response.set_openedmeasurement(openedPath);
        }
    }
    Log("ResponseOfflineState::OpenedMeasurement = '" + openedPath + "'", Poco::Message::PRIO_DEBUG);
    AppendNotifications(*response.mutable_messages());
}

std::string CUIThread::FillCalibrationStatus(zav::protobuf::ResponseCalibrationStatus& response)
{
    m_dataModel->GetState();
    const SystemState requested = m_dataModel->GetRequestedState();
    if (requested == SystemState::HwStandBy) {
        zav::protobuf::CalibrationCoreStateIdle state;
        FillCalibrationCoreStateIdle(state);
        response.mutable_corestateidle()->CopyFrom(state);
    } else if (requested == SystemState::HwStart || requested == SystemState::Idle ||
               requested == SystemState::Start) {
        zav::protobuf::CalibrationCoreStateStarting state;
        FillCalibrationCoreStateStarting(state);
        response.mutable_corestatestarting()->CopyFrom(state);
    } else if (requested == SystemState::Stop || requested == SystemState::HWStop) {
        zav::protobuf::CalibrationCoreStateStopping state;
        FillCalibrationCoreStateStopping(state);
        response.mutable_corestatestopping()->CopyFrom(state);
    } else if (requested == SystemState::Measure) {
        zav::protobuf::CalibrationCoreStateRunning state;
        FillCalibrationCoreStateRunning(state);
        response.mutable_corestaterunning()->CopyFrom(state);
    }
    return "";
}

void CUIThread::FillCalibrationCoreStateIdle(zav::protobuf::CalibrationCoreStateIdle& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetHwStandByTime()));
    FillSegmentDescription(state);
}

void CUIThread::FillCalibrationCoreStateStarting(zav::protobuf::CalibrationCoreStateStarting& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetHwStartingTime()));
}

void CUIThread::FillCalibrationCoreStateRunning(zav::protobuf::CalibrationCoreStateRunning& state)
{
    m_measurementReported = true;
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetStartTime()));
    // Every connection is answered from the running calibration, whichever connection started it.
    const std::shared_ptr<CCalibration> calibration = m_dataModel->ShareCalibration();
    zav::protobuf::CalibrationListDescription& description = *state.mutable_calibrationlistdescription();
    if (calibration == nullptr) {
        // A core that runs no calibration, asked in calibration terms, still answers with every required field.
        state.set_segmentname("");
        description.set_name("");
        description.set_date("");
        description.set_note("");
        return;
    }
    state.set_segmentname(calibration->GetSegmentName());
    FillChannelDescriptions(*calibration, description);
    FillCalibrationRunning(state);
}

void CUIThread::FillCalibrationCoreStateStopping(zav::protobuf::CalibrationCoreStateStopping& state)
{
    state.set_timestamp(LocalDateTimeToMs(m_dataModel->GetStopTime()));
}

void CUIThread::ProcessRequestCalibrationStatus()
{
    zav::protobuf::ResponseCalibrationStatus response;
    FillCalibrationStatus(response);
    AppendNotifications(*response.mutable_messages());
    _SendResponse(zav::protobuf::mc_ResponseCalibrationStatus, response);
}
