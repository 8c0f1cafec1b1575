// The handlers of the measurement and evaluation GUI: commands only ask the state machine for a state and
// answer at once whether it was accepted (the GUI learns the outcome by polling the status); only opening
// and closing a stored measurement, and a quit that first closes one, lets an open end or stops a
// re-evaluation, wait for their state. Each handler sends exactly one reply.
#include "UIThread.h"

#include "core/Clock.h"
#include "core/Utf8Text.h"
#include "core/ZavException.h"
#include "messages/MessageBuilder.h"
#include "model/DataModel.h"
#include "model/NotificationsSince.h"
#include "model/UserResponse.h"

#include <Poco/Format.h>
#include <Poco/Message.h>

#include <chrono>
#include <thread>

namespace {

const int kOpenMeasurementTimeoutMs = 20000;
const int kCloseMeasurementTimeoutMs = 20000;
// An open that failed passes through Error back to where it was asked from; the data thread closes the
// measurement and reloads the configuration on the way, which takes seconds on a busy machine.
const int kBackFromErrorTimeoutMs = 20000;
const int kStatePollMs = 10;
// A re-evaluation's start or an open still in progress, then a replay's stop (removing the files it staged, or
// putting a complete set in place) take seconds on a slow disk; a read of the stored folder still going on at the
// bound is left behind by the quit.
const int kQuitWaitMs = CDataModel::kQuitWaitForStoredReadMs;
const char* const kOpenFailureText = "Cannot open the measurement";

// The answer to an open that failed: why, as the operator was told in the failure's notification.
std::string OpenFailureReason(CNotificationsSince& told)
{
    const Poco::AutoPtr<CZAVNotification> failure = told.NewestError();
    if (failure.isNull() || failure->GetTechnicalDetail().empty())
        return kOpenFailureText;
    return std::string(kOpenFailureText) + ": " + failure->GetTechnicalDetail();
}

}  // namespace

bool CUIThread::ChangeSystemState(SystemState state, std::string& error)
{
    return ChangeSystemStateCarrying(state, error, nullptr);
}

bool CUIThread::ChangeSystemStateCarrying(SystemState state, std::string& error,
                                          const std::function<void()>& applyOnAccept)
{
    error.clear();
    const bool accepted = applyOnAccept ? m_dataModel->ChangeStateCarrying(state, applyOnAccept)
                                        : m_dataModel->ChangeState(state);
    Log("UIThread::ChangeSystemState -> '" + SystemStateToText(state) + "'", Poco::Message::PRIO_NOTICE);
    if (accepted)
        return true;
    error = Poco::format("System cannot change state '%s' -> '%s'", SystemStateToText(m_dataModel->GetState()),
                         SystemStateToText(state));
    return false;
}

void CUIThread::SendStateCommandReply(SystemState state)
{
    std::string error;
    ChangeSystemState(state, error);
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessCommandHWUp()
{
    SendStateCommandReply(SystemState::HwStart);
}

void CUIThread::ProcessCommandHWStandby()
{
    SendStateCommandReply(SystemState::HWStop);
}

void CUIThread::ProcessCommandStartMeasurement()
{
    const zav::protobuf::UserInfo& userInfo = m_commandStartMeasurement.userinfo();
    std::string error = CheckUserInfo(userInfo);
    // The operator's settings and the mode belong to the measurement this request starts: a refused start
    // leaves those of the running measurement as they are.
    // A mode the configuration cannot serve (an automatic calibration without the calibrations it corrects) is
    // refused while the start is being accepted, before anything changes or a folder is made.
    const int32_t mode = static_cast<int32_t>(m_commandStartMeasurement.measurementmode());
    std::string modeRefusal;
    if (error.empty()) {
        try {
            ChangeSystemStateCarrying(SystemState::Start, error, [&] {
                modeRefusal = m_dataModel->WhyMeasurementModeCannotStart(mode);
                if (!modeRefusal.empty())
                    throw ZavRuntimeException(modeRefusal);
                SetUserInfo(userInfo);
                m_dataModel->SetMeasurementMode(mode);
            });
        } catch (const ZavRuntimeException&) {
            if (modeRefusal.empty())
                throw;
            Log(modeRefusal, Poco::Message::PRIO_WARNING);
            error = modeRefusal;
        }
    }
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessCommandStopMeasurement()
{
    Log("GUI: Command -> Stop", Poco::Message::PRIO_NOTICE);
    SendStateCommandReply(SystemState::Stop);
}

void CUIThread::ProcessCommandPauseMeasurement()
{
    SendStateCommandReply(m_commandPauseMeasurement.pause() ? SystemState::Pause : SystemState::Resume);
}

void CUIThread::ProcessCommandReEvaluate()
{
    std::string error;
    const std::string& folder = m_commandReEvaluate.reevaluatefilename();
    if (!m_commandReEvaluate.has_reevaluatefilename() || folder.empty()) {
        error = "ReEvaluateFileName is not specified!";
    } else if (!Utf8Text::IsValid(folder)) {
        // The re-evaluation writes the folder's name into header.xml, which declares UTF-8.
        error = "UIThread::ProcessCommandReEvaluate - the measurement path is not valid UTF-8!";
    } else {
        // The folder becomes the measurement directory only with the accepted request: a refused one leaves a
        // running measurement its own folder. The model refuses a folder outside the data folder; the GUI is
        // told why.
        try {
            const std::string path = ResolveMeasurementFolder(folder);
            ChangeSystemStateCarrying(SystemState::RecalculateStart, error,
                                      [&] { m_dataModel->SetMeasurementDir(path); });
        } catch (const Poco::Exception& exception) {
            error = exception.message();
        }
    }
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessCommandRespond()
{
    std::string error;
    // The first answer takes the question and acts on it alone; any other, from this GUI or another, at the
    // same moment or later, is refused: the operator is told that the question is no longer open.
    bool answeredAlready = false;
    const std::unique_ptr<CUserResponse> request = m_dataModel->TakeUserResponse(answeredAlready);
    if (request == nullptr) {
        error = answeredAlready
                    ? "UIThread::ProcessCommandRespond - the question was answered already, this answer is not taken!"
                    : "UIThread::ProcessCommandRespond - no question waits for an answer!";
    } else {
        // What the answer did is told: an accepted calibration that could not be put in place is refused.
        error = request->Respond(m_commandRespond.response());
        std::string refusedState;
        ChangeSystemState(SystemState::Idle, refusedState);
        if (error.empty())
            error = refusedState;
    }
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessCommandRewrite()
{
    SendSuccessResponse(true, "");
}

void CUIThread::ProcessCommandSetUserInfo()
{
    SendSuccessResponse(true, "");
}

void CUIThread::ProcessCommandQuit()
{
    std::string error;
    bool accepted = false;
    // Looked at first: a re-evaluation's start and an open hold the model's lock while they read the stored
    // header, and a state request would wait on that lock for as long as the disk takes.
    if (IsReEvaluationUnderWay())
        accepted = QuitOnceSettled([this](std::string& reason) { return StopReEvaluation(reason); }, error);
    else if (m_dataModel->IsReadingStoredMeasurement())
        accepted = QuitOnceSettled([this](std::string& reason) { return WaitForOpenToEnd(reason); }, error);
    else if (m_dataModel->IsLoadingCfgZav())
        accepted = QuitOnceSettled([this](std::string& reason) { return WaitForReloadToEnd(reason); }, error);
    else
        accepted = QuitSettled(error);
    SendSuccessResponse(error.empty(), error);
    if (accepted)
        m_running = false;
}

bool CUIThread::QuitSettled(std::string& error)
{
    if (ChangeSystemState(SystemState::Quit, error))
        return true;
    return m_dataModel->IsPreviewing() && CloseMeasurement(error) && ChangeSystemState(SystemState::Quit, error);
}

bool CUIThread::QuitOnceSettled(const std::function<bool(std::string&)>& settle, std::string& error)
{
    if (settle(error))
        return QuitSettled(error);
    if (!m_dataModel->IsReadingStoredMeasurement() && !m_dataModel->IsLoadingCfgZav())
        return false;
    // The data thread still reads the stored folder or cfg_zav.xml (a slow or hung disk): the read changes no
    // file, and the core ends without it.
    m_dataModel->RequestQuitLeavingStoredRead("UIThread::ProcessCommandQuit");
    error.clear();
    return true;
}

void CUIThread::ProcessCommandGetReadyToQuit()
{
    const SystemState state = m_dataModel->GetState();
    SendSuccessResponse(IsHwStandByState(state) || IsIdleState(state), "");
}

std::string CUIThread::StillBeingOpenedRefusal()
{
    return Poco::format("The measurement %s is still being opened (its disk reads slowly): no other open or close "
                        "is taken until it is open",
                        m_dataModel->GetMeasurementPath());
}

bool CUIThread::CloseMeasurement(std::string& error)
{
    // An open takes no close until it has read the stored folder, which a slow disk may hold for minutes; the
    // state request would wait on the model's lock meanwhile, and its refusal would name no reason.
    if (m_dataModel->IsReadingStoredMeasurement()) {
        error = StillBeingOpenedRefusal();
        return false;
    }
    if (!ChangeSystemState(SystemState::Finish, error))
        return false;
    // Closing leads back to where the measurement was opened from: HW standby, or HW up in a measurement core.
    const bool closed = m_dataModel->WaitForState(m_dataModel->GetReturnState(), kCloseMeasurementTimeoutMs);
    if (!closed)
        error = "Cannot close opened measurement!";
    return closed;
}

bool CUIThread::IsReEvaluationUnderWay()
{
    // The current state first: its read completes a change that every thread took.
    const SystemState current = m_dataModel->GetState();
    return IsReEvaluationState(current) || IsReEvaluationState(m_dataModel->GetRequestedState());
}

bool CUIThread::StopReEvaluation(std::string& error)
{
    const bool stopped = WaitUntilSettled([this] {
        const SystemState current = m_dataModel->GetState();
        const SystemState requested = m_dataModel->GetRequestedState();
        if (!IsReEvaluationState(current) && !IsReEvaluationState(requested))
            return true;
        // The state machine takes the stop only once the replay runs; one that reached its end has asked for
        // it already, and its files replace the stored ones whole.
        if (current == SystemState::Recalculate && requested == SystemState::Recalculate)
            m_dataModel->ChangeState(SystemState::RecalculateStop);
        return false;
    });
    if (!stopped) {
        error = "UIThread::StopReEvaluation - the re-evaluation did not stop within " +
                std::to_string(kQuitWaitMs / 1000) + " s";
        return false;
    }
    // A replay that failed passes through Error on its way back.
    WaitUntilBackFromError();
    return true;
}

bool CUIThread::WaitForOpenToEnd(std::string& error)
{
    if (!WaitUntilSettled([this] { return !m_dataModel->IsReadingStoredMeasurement(); })) {
        error = "UIThread::ProcessCommandQuit - the open did not end within " + std::to_string(kQuitWaitMs / 1000) +
                " s";
        return false;
    }
    // An open that failed passes through Error on its way back.
    WaitUntilBackFromError();
    return true;
}

bool CUIThread::WaitForReloadToEnd(std::string& error)
{
    // The state requested is taken only once the reload has ended; a quit is taken from there.
    if (!WaitUntilSettled([this] {
            return !m_dataModel->IsLoadingCfgZav() && m_dataModel->GetState() == m_dataModel->GetRequestedState();
        })) {
        error = "UIThread::ProcessCommandQuit - the reload of cfg_zav.xml did not end within " +
                std::to_string(kQuitWaitMs / 1000) + " s";
        return false;
    }
    // A reload that failed passes through Error on its way back.
    WaitUntilBackFromError();
    return true;
}

bool CUIThread::WaitUntilSettled(const std::function<bool()>& settled)
{
    CClock& clock = CClock::System();
    const int64_t deadline = clock.NowMs() + kQuitWaitMs;
    for (;;) {
        const uint64_t seen = m_dataModel->GetStateChangeSignal().GetCount();
        if (settled())
            return true;
        if (clock.NowMs() >= deadline)
            return false;
        clock.WaitForChange(m_dataModel->GetStateChangeSignal(), seen, kStatePollMs);
    }
}

bool CUIThread::OpenMeasurement(const std::string& folder, std::string& error)
{
    CNotificationsSince told(*m_dataModel);
    const uint64_t errorsBefore = m_dataModel->GetErrorRequestCount();
    if (!ChangeSystemStateCarrying(SystemState::Prepare, error, [&] {
            m_dataModel->SetMeasurementDir(folder);
            m_dataModel->OpenCompletion().Ask();
        }))
        return false;
    // An open that fails can pass through Error and back before this thread looks again, on a busy machine
    // even before it begins to wait: the errors are counted from before the request.
    if (m_dataModel->WaitForRequestedState(SystemState::Preview, kOpenMeasurementTimeoutMs, errorsBefore))
        return true;
    if (!HasOpenEnded(errorsBefore)) {
        // A slow disk: the open goes on, and the GUI is told so, never that it failed; a notification tells it
        // when the measurement is open (the failure's own, why it could not be).
        if (m_dataModel->OpenCompletion().AnswerBeforeCompletion()) {
            error = Poco::format("The measurement %s is still being opened (its disk reads slowly): a notification "
                                 "tells when it is open",
                                 m_dataModel->GetMeasurementPath());
            return false;
        }
        // The data thread has read the folder just now: the state follows once every thread has taken it.
        if (m_dataModel->WaitForRequestedState(SystemState::Preview, kOpenMeasurementTimeoutMs, errorsBefore))
            return true;
    }
    error = OpenFailureReason(told);
    // A GUI sends its next open or its quit as soon as it has the answer: the core takes them only once it
    // is back from the error that ended this open.
    if (m_dataModel->GetErrorRequestCount() != errorsBefore)
        WaitUntilBackFromError();
    return false;
}

bool CUIThread::HasOpenEnded(uint64_t errorsBefore)
{
    // Failed, or left behind by a quit.
    return m_dataModel->GetErrorRequestCount() != errorsBefore || m_dataModel->IsQuitLeavingStoredReadRequested() ||
           m_dataModel->GetState() == SystemState::Quit;
}

void CUIThread::WaitUntilBackFromError()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBackFromErrorTimeoutMs);
    while (IsOnTheWayBackFromError() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(kStatePollMs));
}

bool CUIThread::IsOnTheWayBackFromError()
{
    // The current state first: its read completes a change that every thread took, and the read of the
    // requested state then asks for the way back from an Error that became current.
    const SystemState current = m_dataModel->GetState();
    const SystemState requested = m_dataModel->GetRequestedState();
    return current != requested && (requested == SystemState::Error || requested == m_dataModel->GetReturnState());
}

std::string CUIThread::ResolveMeasurementFolder(const std::string& name)
{
    // A name outside the data folder is refused as such before anything is looked up; then the name takes
    // the one form every request and /input share: the measurement's full folder path, so that the
    // measurement is named after its folder whichever form the GUI sent.
    m_dataModel->CheckMeasurementDir(name);
    return m_dataModel->FindStoredMeasurement(name);
}

void CUIThread::ProcessCommandOpenMeasurement()
{
    // "---", "ooo" and "xxx" mark in the log where an open begins, where the new measurement is opened after
    // the old one closed, and where the open ends, so that its lines are found between them.
    LogWithId("---", Poco::Message::PRIO_NOTICE);
    // The other connection is told of the measurement open before this request or of the one open after it,
    // never of the closed moment within a re-open or of a folder named before it is opened.
    // An open of the other connection that reads a slow disk is not waited for: this request is refused at once.
    const COpenedMeasurementAccess::CChange change(m_dataModel->OpenedMeasurement(),
                                                   [this] { return m_dataModel->IsReadingStoredMeasurement(); });
    std::string error;
    bool ok = true;
    if (!change.IsHeld()) {
        error = StillBeingOpenedRefusal();
    } else if (m_commandOpenMeasurement.has_measurementpath() && m_commandOpenMeasurement.measurementpath().empty()) {
        // No measurement named: the GUI's way back from an opened measurement. It is closed, and the answer
        // comes once the core is back where the measurement was opened from; with none open nothing changes.
        if (m_dataModel->IsPreviewing())
            CloseMeasurement(error);
    } else if (m_commandOpenMeasurement.has_measurementpath()) {
        const std::string& folder = m_commandOpenMeasurement.measurementpath();
        // A folder outside the data folder is refused by the model, with the reason for the GUI, before the
        // measurement that is open now is closed for it.
        try {
            const std::string path = ResolveMeasurementFolder(folder);
            if (m_dataModel->IsPreviewing())
                ok = CloseMeasurement(error);
            LogWithId("ooo", Poco::Message::PRIO_NOTICE);
            if (ok)
                OpenMeasurement(path, error);
        } catch (const Poco::Exception& exception) {
            error = exception.message();
        }
    }
    LogWithId("xxx", Poco::Message::PRIO_NOTICE);
    SendSuccessResponse(error.empty(), error);
}

int32_t CUIThread::GetProtobufVersion(RunMode mode)
{
    switch (mode) {
    case EVAL:
        return zav::protobuf::offlineAppVersion;
    case CALIB:
        return zav::protobuf::calibrationAppVersion;
    default:
        return zav::protobuf::measurementAppVersion;
    }
}

void CUIThread::ProcessIdent()
{
    zav::protobuf::Ident ident;
    ident.set_protobufversion(GetProtobufVersion(m_dataModel->GetRunMode()));
    zav::protobuf::ApplicationVersion* version = ident.mutable_applicationversion();
    // A copy: the data thread names the measuring software anew at every stop.
    const CSWVersion measSW = m_dataModel->Configuration.Describe().measSW;
    if (!measSW.name.empty()) {
        version->set_applicationname(measSW.name);
        version->set_version(measSW.version);
        version->set_scmversion(measSW.scmVersion);
        version->set_builddate(LocalDateTimeToMs(measSW.GetDate()));
    } else {
        version->set_applicationname("unknown");
        version->set_version("0.0.0.0");
        version->set_scmversion("0.0.0.0");
        version->set_builddate(LocalDateTimeToMs(Poco::LocalDateTime(1970, 1, 1, 0, 0, 0)));
    }
    _SendResponse(zav::protobuf::mc_Ident, ident);
}

void CUIThread::ProcessCustomCommand()
{
    Log("CustomCommand :" + m_customCommand.commandid(), Poco::Message::PRIO_NOTICE);
    for (int i = 0; i < m_customCommand.parameters_size(); ++i) {
        const zav::protobuf::KeyValue& parameter = m_customCommand.parameters(i);
        Log(Poco::format("CustomCommand :%d:(%s, %s)", i, parameter.key(), parameter.value()),
            Poco::Message::PRIO_NOTICE);
    }
    const std::string error = ExecuteCustomCommand(m_customCommand.commandid());
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessRequestStatus()
{
    zav::protobuf::ResponseStatus response;
    FillResponseStatus(response);
    AppendNotifications(*response.mutable_messages());
    _SendResponse(zav::protobuf::mc_ResponseStatus, response);
}

void CUIThread::ProcessRequestCustomData()
{
    zav::protobuf::ResponseCustomData& response = m_customDataReply.Take();
    // The event list takes its room in the frame as it is written: one that would not fit is refused with why,
    // before it has grown beyond what one reply carries.
    const CReplyRoom::CReply bounded(m_replyRoom, kSignalReplyRoomBytes);
    FillCustomData(response, m_requestCustomData);
    if (m_replyRoom.IsCut()) {
        RefuseOversizedReply("CUIThread - RequestCustomData - " + m_replyRoom.RefusalText());
        return;
    }
    _SendResponse(zav::protobuf::mc_ResponseCustomData, response);
}

void CUIThread::ProcessCommandSetRequestedSignals()
{
    zav::protobuf::ResponseSetRequestedSignals response;
    SetRequestedSignals(m_commandSetRequestedSignals, response);
    _SendResponse(zav::protobuf::mc_ResponseSetRequestedSignals, response);
}

void CUIThread::ProcessRequestBufferedSignalRanges()
{
    zav::protobuf::ResponseBufferedSignalDataRanges response;
    ResponseBufferedSignalDataRange(m_requestBufferedSignalRanges, response);
    _SendResponse(zav::protobuf::mc_ResponseBufferedSignalDataRanges, response);
}

void CUIThread::ProcessRequestSignalData()
{
    zav::protobuf::ResponseSignalData& response = m_signalDataReply.Take();
    ResponseSignalData(m_requestSignalData, response);
    _SendResponse(zav::protobuf::mc_ResponseSignalData, response);
}

void CUIThread::ProcessRequestMeasurementInfo()
{
    zav::protobuf::ResponseMeasurementInfo response;
    FillMeasurementInfo(response);
    _SendResponse(zav::protobuf::mc_ResponseMeasurementInfo, response);
}

void CUIThread::ProcessRequestOfflineState()
{
    zav::protobuf::ResponseOfflineState response;
    FillOfflineState(response);
    _SendResponse(zav::protobuf::mc_ResponseOfflineState, response);
}

void CUIThread::SendResponseNewSignalData()
{
    zav::protobuf::ResponseNewSignalData& response = m_newSignalDataReply.Take();
    ResponseNewSignalData(response);
    // An error while the reply is sent costs this poll only; the connection goes on.
    try {
        _SendResponse(zav::protobuf::mc_ResponseNewSignalData, response);
    } catch (const Poco::Exception& exception) {
        LogException("CUIThread::SendResponseNewSignalData::Error - error", exception);
    } catch (const std::exception& exception) {
        LogStdException("CUIThread::SendResponseNewSignalData::Error - error", exception.what());
    } catch (...) {
        LogUnknownError("CUIThread::SendResponseNewSignalData::Error - unknown");
    }
}

void CUIThread::SetRequestedSignals(const zav::protobuf::CommandSetRequestedSignals&,
                                    zav::protobuf::ResponseSetRequestedSignals&)
{
}

void CUIThread::ResponseNewSignalData(zav::protobuf::ResponseNewSignalData&) {}

bool CUIThread::ResponseBufferedSignalDataRange(const zav::protobuf::RequestBufferedSignalRanges&,
                                                zav::protobuf::ResponseBufferedSignalDataRanges&)
{
    return false;
}

void CUIThread::ResponseSignalData(const zav::protobuf::RequestSignalData&, zav::protobuf::ResponseSignalData&) {}
