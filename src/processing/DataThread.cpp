#include "DataThread.h"

#include "Domain.h"

#include "core/ObjectCollection.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "model/DataModel.h"
#include "model/ZAVNotification.h"
#include "platform/ThreadName.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>

#include <stdexcept>
#include <thread>

namespace {

// The thread's name and its name as an observer of the system state.
const char* const kThreadName = "Data";
const char* const kProcessingErrorText = "Error during data processing. The measurement being stopped.";
const char* const kOpenErrorText = "Error during opening of measurement!";
// Told when an open completes after its GUI was answered that the measurement is still being opened.
const char* const kLateOpenText = "The measurement %s is open now: its disk read slowly, and the open was answered "
                                  "before it was complete";
const char* const kFatalErrorText =
    "Fatal error during data processing. The measurement being stopped. The next measure isn't allowed!";

bool IsMeasuringState(SystemState state)
{
    return state == SystemState::Measure || state == SystemState::Pause || state == SystemState::Resume ||
           state == SystemState::Recalculate;
}

bool IsEvaluationState(SystemState state)
{
    return state == SystemState::Preview || state == SystemState::Prepare || state == SystemState::Finish;
}

}  // namespace

CDataThread::CDataThread(CClock& clock) : m_clock(clock)
{
    SetClock(clock);
}

bool CDataThread::Attach(CDataModel* dataModel)
{
    m_dataModel = dataModel;
    m_segments = dataModel != nullptr ? &dataModel->Segments : nullptr;
    if (dataModel != nullptr)
        SetObserverIndex(dataModel->RegisterStateObserver(kThreadName));
    return true;
}

void CDataThread::run()
{
    SetCurrentThreadName(kThreadName);
    m_running.set();
    try {
        BeforeLoop();
    } catch (...) {
        ReportPassFailure(std::current_exception());
    }
    for (;;) {
        const int request = GetRequest(kRequestTimeoutMs);
        m_lastPass = request == kStopRequest;
        Process();
        if (m_lastPass)
            break;
    }
    try {
        AfterLoop();
    } catch (...) {
        ReportPassFailure(std::current_exception());
    }
}

void CDataThread::Process()
{
    if (m_dataModel == nullptr) {
        Sleep(kIdlePollMs);
        return;
    }
    try {
        // Taken before the states are read: a change after the reads ends the idle wait at once.
        const uint64_t seen = m_dataModel->GetStateChangeSignal().GetCount();
        const SystemState requested = m_dataModel->GetRequestedState();
        const SystemState current = m_dataModel->GetState();
        const int index = GetObserverIndex();
        const SystemState own = index == -1 ? current : m_dataModel->GetObserverStateByIndex(index);

        if (requested == current) {
            if (IsMeasuringState(current)) {
                ProcessData();
                Sleep(0);
            } else if (current == SystemState::ReProcess) {
                ReProcess();
                m_dataModel->SetObserverState(index, SystemState::Preview);
                Sleep(0);
            } else {
                IdleUntilStateChange(seen);
            }
            if (m_transition)
                CheckUserResponse();
        } else if (own == requested && IsChangeWithinRunningMeasurement(current, requested)) {
            // A pause or resume taken already: the devices' records keep coming and must not wait for the
            // last observer, or the cameras' rings move past the card samples still to be resampled.
            ProcessData();
            Sleep(0);
        } else if (own == requested) {
            // Acknowledged already: the other observers are still on their way.
            IdleUntilStateChange(seen);
        } else {
            TakePartIn(requested, own);
            m_dataModel->SetObserverState(index, requested);
            Sleep(0);
            m_transition = true;
        }
    } catch (...) {
        ReportPassFailure(std::current_exception());
    }
}

void CDataThread::TakePartIn(SystemState requested, SystemState own)
{
    if (requested == SystemState::Measure || requested == SystemState::Recalculate)
        m_runReachedMeasuring = true;
    switch (requested) {
    case SystemState::HwStandBy:
        // The first HwStandBy after start-up finds nothing to prepare yet.
        if (own != SystemState::Init)
            SetIdle();
        break;
    case SystemState::Idle:
        if (m_dataModel->GetRunMode() != CALIB)
            SetIdle();
        break;
    case SystemState::Start:
    case SystemState::RecalculateStart: Start(); break;
    case SystemState::Stop:
        // The operator's stop ends the run where the trolley was when it was accepted.
        if (m_runStarted && m_runReachedMeasuring)
            CatchUpWithTheStop();
        Stop();
        break;
    case SystemState::RecalculateStop: Stop(); break;
    case SystemState::Pause: Pause(); break;
    case SystemState::Resume: Resume(); break;
    case SystemState::Preview: Preview(); break;
    case SystemState::Finish: Finish(); break;
    case SystemState::Error:
    case SystemState::ErrorFatal:
    case SystemState::ErrorWithQuit:
        // An opened measurement is closed, a running one stopped.
        if (IsEvaluationState(own))
            Finish();
        else if (m_runStarted)
            StopFailedRun();
        break;
    default: break;
    }
}

void CDataThread::Start()
{
    BeginRun();
    m_runStarted = true;
    m_runReachedMeasuring = false;
    RunStage("DataThread::Start", "Error during start of measurement!", [this] {
        // A start empties the rings and, in a re-evaluation, reads the stored header again.
        const COpenedMeasurementAccess::CExclusive alone(m_dataModel->OpenedMeasurement());
        m_dataModel->Start();
        m_startTimeUs = m_clock.NowMs() * 1000;
        m_loopCount = 0;
        m_recordCount = 0;
    });
}

void CDataThread::Stop()
{
    m_runStarted = false;
    RunStage("DataThread::Stop", CDataModel::kStopErrorText, [this] {
        Log("DataThread::Stop -----------------------------------------------------------------------",
            Poco::Message::PRIO_NOTICE);
        m_dataModel->Stop();
        const int64_t elapsedUs = m_clock.NowMs() * 1000 - m_startTimeUs;
        const double loopRate = static_cast<double>(m_loopCount) / static_cast<double>(elapsedUs) * 1000000.0;
        Log(Poco::format("DataThread::Process : %s, Loop/s : %s, Data : %s", std::to_string(m_loopCount),
                         TextFormat::FormatDouble(loopRate), std::to_string(m_recordCount)),
            Poco::Message::PRIO_NOTICE);
        Log("DataThread::Stoped -----------------------------------------------------------------------",
            Poco::Message::PRIO_NOTICE);
    });
}

void CDataThread::CatchUpWithTheStop()
{
    RunStage("DataThread::Stop", kProcessingErrorText, [this] {
        const int64_t startMs = m_clock.NowMs();
        int idlePasses = 0;
        while (m_dataModel->IsProcessingBehind() && m_clock.NowMs() - startMs < kStopCatchUpMs) {
            if (m_dataModel->Process()) {
                ++m_recordCount;
                idlePasses = 0;
            } else if (++idlePasses >= kStopCatchUpIdlePasses) {
                break;
            }
        }
    });
}

void CDataThread::StopFailedRun()
{
    // A start that failed (no disk space, a header that could not be written, a value the run refused) has
    // stored nothing: its folder would only be a measurement that no evaluation can open, and an archive of it
    // would pack files cut short.
    const bool startFailed = !m_runReachedMeasuring;
    if (startFailed)
        m_dataModel->MarkStartFailed();
    Stop();
    if (startFailed)
        m_dataModel->RemoveFolderOfFailedStart();
}

void CDataThread::ProcessData()
{
    RunStage("DataThread::ProcessData", kProcessingErrorText, [this] {
        const int64_t startMs = m_clock.NowMs();
        if (m_dataModel->Process())
            ++m_recordCount;
        else
            Sleep(kNoRecordSleepMs);
        const int64_t elapsedMs = m_clock.NowMs() - startMs;
        if (elapsedMs >= kSlowStepMs)
            LogSlowStep(elapsedMs);
        ++m_loopCount;
        Sleep(0);
    });
}

template <typename Step>
void CDataThread::RunStage(const char* place, const char* notification, Step step)
{
    // The operator reads why the stage failed in the notification's technical detail. It is queued before
    // the error is requested: whoever waits on this stage (a GUI's open) learns of the failure by the
    // request, and finds the reason already there.
    try {
        step();
    } catch (const Poco::Exception& e) {
        LogException(place, e);
        m_dataModel->AddExceptionNotification(notification, kNotificationError, "", e);
        m_dataModel->ChangeState(SystemState::Error);
    } catch (const std::exception& e) {
        LogException(place, std::string(e.what()));
        ReportStageFailure(notification, e.what());
    } catch (...) {
        LogException(place, std::string("unknown exception"));
        ReportStageFailure(notification, "");
    }
}

void CDataThread::LogSlowStep(int64_t elapsedMs)
{
    Log(Poco::format("DataThread::ProcessData - %s : %s ms", Poco::NumberFormatter::format(m_dataModel->GetDistance(), 2),
                     Poco::NumberFormatter::format(elapsedMs, 2)),
        Poco::Message::PRIO_INFORMATION);
    const CObjectCollection<CDomainBase>& domains = m_dataModel->Domains;
    for (int i = 0; i < domains.count; ++i) {
        auto* domain = dynamic_cast<CDomain*>(domains.items[i]);
        if (domain == nullptr)
            continue;
        int64_t total = 0, resampler = 0, processor = 0, saver = 0;
        domain->GetTimes(total, resampler, processor, saver);
        Log(Poco::format("\t Domain '%s' - T: %s ms, R: %s ms, P: %s ms, S: %s ms", domain->GetName(),
                         std::to_string(total / 1000), std::to_string(resampler / 1000),
                         std::to_string(processor / 1000), std::to_string(saver / 1000)),
            Poco::Message::PRIO_INFORMATION);
    }
}

void CDataThread::Pause() { m_dataModel->Pause(); }
void CDataThread::Resume() { m_dataModel->Resume(); }
void CDataThread::Rewrite() { m_dataModel->Rewrite(); }
void CDataThread::Preview()
{
    BeginRun();
    // A measurement that cannot be opened is a refused request, not a fault of the core: Error closes it
    // again and returns to the state before, and the operator is told why.
    RunStage("DataThread::Preview", kOpenErrorText, [this] {
        COpenedMeasurementAccess::CExclusive alone(m_dataModel->OpenedMeasurement());
        alone.SetOpen(false);
        m_dataModel->Open();
        alone.SetOpen(true);
        // A slow disk made the GUI's answer come first, telling that the measurement is still being opened.
        if (!m_dataModel->OpenCompletion().Complete())
            m_dataModel->AddNotification(Poco::format(kLateOpenText, m_dataModel->GetMeasurementPath()),
                                         kNotificationInfo, "", "");
    });
}

void CDataThread::SetIdle()
{
    // Going back to live work reloads the configuration that the GUI connections describe signals from.
    const COpenedMeasurementAccess::CExclusive alone(m_dataModel->OpenedMeasurement());
    m_dataModel->SetIdle();
}

void CDataThread::BeginRun()
{
    // The notifications of the previous run were kept for the operator until now.
    m_dataModel->ClearNotifications();
}
void CDataThread::Finish()
{
    COpenedMeasurementAccess::CExclusive alone(m_dataModel->OpenedMeasurement());
    alone.SetOpen(false);
    m_dataModel->Close();
}
void CDataThread::ReProcess() { m_dataModel->ReProcessData(); }

void CDataThread::CheckUserResponse()
{
    if (m_dataModel->GetState() == SystemState::Idle && m_dataModel->HasUserResponse())
        m_dataModel->ChangeState(SystemState::UserResponse);
    m_transition = false;
}

void CDataThread::IdleUntilStateChange(uint64_t seen)
{
    // Nothing follows the last pass to wait for.
    if (!m_lastPass)
        m_clock.WaitForChange(m_dataModel->GetStateChangeSignal(), seen, kIdlePollMs);
}

void CDataThread::Sleep(int64_t ms)
{
    if (ms <= 0)
        std::this_thread::yield();
    else
        m_clock.SleepMs(ms);
}

void CDataThread::ReportStageFailure(const char* notification, const std::string& technicalDetail)
{
    m_dataModel->AddNotification(notification, kNotificationError, "", technicalDetail);
    m_dataModel->ChangeState(SystemState::Error);
}

void CDataThread::ReportPassFailure(std::exception_ptr failure)
{
    if (m_dataModel == nullptr)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const Poco::RuntimeException& e) {
        LogException("DataThread::Process - Runtime Error", e);
        m_dataModel->AddExceptionNotification(kProcessingErrorText, kNotificationError, "", e);
        m_dataModel->ChangeState(SystemState::Error);
    } catch (const Poco::LogicException& e) {
        LogException("DataThread::Process - Logic Error", e);
        m_dataModel->AddExceptionNotification(kFatalErrorText, kNotificationFatal, "", e);
        m_dataModel->ChangeState(SystemState::ErrorFatal);
    } catch (const Poco::Exception& e) {
        LogException("DataThread::Process - Error", e);
        m_dataModel->AddExceptionNotification(kFatalErrorText, kNotificationFatal, "", e);
        m_dataModel->ChangeState(SystemState::ErrorFatal);
    } catch (const std::exception& e) {
        LogException("DataThread::Process - System Error ", std::string(e.what()));
        m_dataModel->AddNotification(kFatalErrorText, kNotificationFatal, "", e.what());
        m_dataModel->ChangeState(SystemState::ErrorFatal);
    } catch (...) {
        LogException("DataThread::Process - Fatal Error ", std::string());
        m_dataModel->AddNotification(kFatalErrorText, kNotificationFatal, "", "");
        m_dataModel->ChangeState(SystemState::ErrorFatal);
    }
}
