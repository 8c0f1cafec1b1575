#include "DeviceThread.h"

#include "DeviceThreadMutex.h"

#include "core/DataVectorBuffer.h"
#include "core/ObjectCollection.h"
#include "core/ZavException.h"
#include "model/DataModel.h"
#include "model/Device.h"
#include "model/ZAVNotification.h"
#include "platform/ThreadName.h"
#include "storage/SaverDump.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

#include <exception>
#include <mutex>
#include <thread>

namespace {

const int kRequestTimeoutMs = 150;
const int64_t kStatePollMs = 10;
const int kInfoPriority = 5;

const char kRuntimeErrorNotification[] = "Fatal error during Device processing!";
const char kErrorNotification[] = "Error during device process data!";

std::string FormatUtcTime(const Poco::Timestamp& time)
{
    return Poco::DateTimeFormatter::format(time, "%H:%M:%s");
}

}  // namespace

CDeviceThread::CDeviceThread() : m_clock(&CClock::System()) {}

CDeviceThread::~CDeviceThread() = default;

void CDeviceThread::UseClock(CClock& clock)
{
    CThread::SetClock(clock);
    m_clock = &clock;
}

void CDeviceThread::SleepMs(int64_t ms)
{
    if (ms <= 0)
        std::this_thread::yield();
    else
        m_clock->SleepMs(ms);
}

std::string CDeviceThread::DeviceName() const
{
    return m_device != nullptr ? m_device->GetName() : std::string();
}

bool CDeviceThread::Init(CDataModel* dataModel, CDevice* device, int deviceNumber)
{
    if (dataModel == nullptr || device == nullptr)
        throw ZavThreadException("DeviceThread::Init - invalid DataModel or Device handler!");
    m_dataModel = dataModel;
    m_device = device;
    m_deviceNumber = deviceNumber;
    m_deviceBuffers = &device->GetBuffers();
    m_dataHandler = device->GetDataLayout();
    const int index = dataModel->RegisterStateObserver(device->GetName());
    SetObserverIndex(index);
    if (index < 0)
        throw ZavThreadException(
            Poco::format("DeviceThread::Init - Device (%s) - cannot register as an observer of the system state!",
                         device->GetName()));
    return true;
}

// Run loop ------------------------------------------------------------------------------------------------

void CDeviceThread::run()
{
    // Named after its device, so that a thread list or a debugger tells the device threads apart.
    if (!DeviceName().empty())
        SetCurrentThreadName(DeviceName());
    if (m_dataModel == nullptr) {
        // Without a model there is nobody to tell: the log is the only place left.
        LogError("DeviceThread::run - the thread was started without Init!");
        return;
    }
    try {
        // An unregistered thread would read its own state as the current one and never acknowledge anything,
        // holding the whole system in its transition: it stops at once and says so instead.
        if (GetObserverIndex() < 0)
            throw ZavThreadException(
                Poco::format("DeviceThread::run - Device (%s) is not an observer of the system state!", DeviceName()));
        OnRunBegin();
        for (;;) {
            const int request = GetRequest(kRequestTimeoutMs);
            Process();
            if (request == kStopRequest)
                break;
        }
        OnRunEnd();
    } catch (const Poco::Exception& e) {
        LogException("DeviceThread::run - Error", e);
        ReportError(SystemState::ErrorFatal, kErrorNotification, CDataModel::MessageForNotification(e));
    } catch (const std::exception& e) {
        LogException("DeviceThread::run - System Error ", std::string(e.what()));
        ReportError(SystemState::ErrorFatal, kErrorNotification, e.what());
    } catch (...) {
        LogException("DeviceThread::run - Fatal Error ", std::string());
        ReportError(SystemState::ErrorFatal, kErrorNotification, "");
    }
}

void CDeviceThread::ReportError(SystemState state, const char* notification, const std::string& technicalDetail)
{
    // The operator reads which device failed and why (a port in use, a card's overflow, a camera that
    // stopped) in the notification's technical detail.
    m_dataModel->ChangeState(state);
    m_dataModel->AddNotification(notification, kNotificationError, "",
                                 technicalDetail.empty() ? technicalDetail : FormatDeviceText(technicalDetail));
}

bool CDeviceThread::IsResumingMeasurement() const
{
    const int index = GetObserverIndex();
    const SystemState own = index >= 0 ? m_dataModel->GetObserverStateByIndex(index) : m_dataModel->GetState();
    return own == SystemState::Resume;
}

void CDeviceThread::Process()
{
    // These reads stand outside the error handling: they are the model's own and do not fail.
    const SystemState requested = m_dataModel->GetRequestedState();
    const SystemState current = m_dataModel->GetState();
    const int index = GetObserverIndex();
    const SystemState own = index >= 0 ? m_dataModel->GetObserverStateByIndex(index) : current;
    // The acknowledgement of the previous step completed a transition: time it now, before a request that
    // may already be waiting starts the next one.
    LogTransitionTiming(own, current);

    try {
        if (requested == current)
            RunSteadyState(current);
        else if (own == requested && IsChangeWithinRunningMeasurement(current, requested))
            RunSteadyState(own);  // acknowledged a pause or resume: the device's data keep coming meanwhile
        else if (own == requested)
            SleepMs(kStatePollMs);  // acknowledged; the other observers still work on it
        else
            RunTransition(requested, own);
    } catch (const Poco::RuntimeException& e) {
        LogException("DeviceThread::Process - Runtime Error", e);
        ReportError(SystemState::Error, kRuntimeErrorNotification, CDataModel::MessageForNotification(e));
        return;
    } catch (const Poco::LogicException& e) {
        LogException("DeviceThread::Process - Logic Error", e);
        ReportError(SystemState::ErrorFatal, kErrorNotification, CDataModel::MessageForNotification(e));
        return;
    } catch (const Poco::Exception& e) {
        LogException("DeviceThread::Process - Error", e);
        ReportError(SystemState::ErrorFatal, kErrorNotification, CDataModel::MessageForNotification(e));
        return;
    } catch (const std::exception& e) {
        LogException("DeviceThread::Process - System Error ", std::string(e.what()));
        ReportError(SystemState::ErrorFatal, kErrorNotification, e.what());
        return;
    } catch (...) {
        LogException("DeviceThread::Process - Fatal Error ", std::string());
        ReportError(SystemState::ErrorFatal, kErrorNotification, "");
        return;
    }
}

void CDeviceThread::RunSteadyState(SystemState current)
{
    switch (current) {
    case SystemState::Idle:
        IdleProcess();
        SleepMs(kStatePollMs);
        SleepMs(kStatePollMs);
        break;
    case SystemState::HwStandBy:
        HwStandByProcess();
        SleepMs(kStatePollMs);
        break;
    case SystemState::Measure:
    case SystemState::Pause:
    case SystemState::Resume:
        ProcessData();
        SleepMs(0);
        break;
    default: SleepMs(kStatePollMs); break;
    }
}

void CDeviceThread::RunTransition(SystemState requested, SystemState own)
{
    if (requested != m_transitionTo) {
        m_transitionFrom = own;
        m_transitionTo = requested;
        m_transitionStart.update();
    }
    switch (requested) {
    case SystemState::HwStandBy: Acknowledge(requested, OnHwStandBy()); break;
    case SystemState::HwStart: Acknowledge(requested, HWStart()); break;
    case SystemState::HWStop: Acknowledge(requested, OnHwStop()); break;
    case SystemState::Idle: Acknowledge(requested, OnIdle()); break;
    case SystemState::Start: Acknowledge(requested, StartMeasure()); break;
    case SystemState::Measure: Acknowledge(requested, OnMeasure()); break;
    case SystemState::Stop: Acknowledge(requested, StopMeasure()); break;
    case SystemState::Pause: Acknowledge(requested, PauseMeasure()); break;
    case SystemState::Resume: Acknowledge(requested, ResumeMeasure()); break;
    // These end the device's work: they are acknowledged whatever their handler answers.
    case SystemState::Quit:
        HwDispose();
        Acknowledge(requested, true);
        break;
    case SystemState::Error:
        OnError();
        Acknowledge(requested, true);
        break;
    case SystemState::ErrorFatal:
        OnErrorFatal();
        Acknowledge(requested, true);
        break;
    default: Acknowledge(requested, true); break;  // states without device work
    }
    SleepMs(0);
}

void CDeviceThread::Acknowledge(SystemState requested, bool done)
{
    // A refused acknowledgement is not reported: the handler simply runs again in the next step.
    if (done)
        m_dataModel->SetObserverState(GetObserverIndex(), requested);
}

void CDeviceThread::LogTransitionTiming(SystemState own, SystemState current)
{
    if (m_transitionTo != own || m_transitionFrom == own)
        return;
    Poco::Timestamp now;
    const Poco::Timestamp::TimeDiff elapsedUs = now - m_transitionStart;
    LogDevice(Poco::format("(%s -> %s) - %s ms (%s, %s)", SystemStateToText(m_transitionFrom),
                           SystemStateToText(m_transitionTo), Poco::NumberFormatter::format(elapsedUs / 1000),
                           FormatUtcTime(m_transitionStart), FormatUtcTime(now)),
              kInfoPriority);
    m_transitionFrom = current;
    m_transitionTo = current;
}

// Handlers of the base ---------------------------------------------------------------------------------------

bool CDeviceThread::OnIdle()
{
    if (m_dataModel->GetObserverState("Data") != SystemState::Idle)
        return false;
    RegisterBoard();
    return true;
}

bool CDeviceThread::StartMeasure()
{
    m_sampleCount = 0;
    m_processCount = 0;
    m_statisticsStart.update();
    return true;
}

bool CDeviceThread::StopMeasure()
{
    const Poco::Timestamp::TimeDiff elapsedUs = Poco::Timestamp() - m_statisticsStart;
    // A measurement stopped within the same microsecond has no rate rather than a division by zero.
    const double sampleRate = elapsedUs > 0 ? static_cast<double>(m_sampleCount) / elapsedUs * 1000000.0 : 0.0;
    const double loopRate = elapsedUs > 0 ? static_cast<double>(m_processCount) / elapsedUs * 1000000.0 : 0.0;
    LogDevice(Poco::format("Samples : %s, Time : %s ms, Samples/s : %s /s, Process : %s, Loop/s : %s",
                           Poco::NumberFormatter::format(m_sampleCount), Poco::NumberFormatter::format(elapsedUs / 1000),
                           Poco::NumberFormatter::format(sampleRate), Poco::NumberFormatter::format(m_processCount),
                           Poco::NumberFormatter::format(loopRate)),
              kInfoPriority);
    return true;
}

// Board identification -------------------------------------------------------------------------------------

void CDeviceThread::SetBoardInfo(const std::string& text1, const std::string& text2, const std::string& text3)
{
    m_board.Set(DeviceName(), text1, text2, text3);
}

void CDeviceThread::RegisterBoard()
{
    std::lock_guard<std::mutex> lock(DeviceThreadMutex());
    // A GUI may be copying the list meanwhile.
    const std::unique_lock<std::mutex> held = m_dataModel->Configuration.HoldDescription();
    CObjectCollection<CMeasHWBoard>& boards = m_dataModel->Configuration.Boards;
    CMeasHWBoard* entry = nullptr;
    for (int i = 0; i < boards.count && entry == nullptr; ++i) {
        if (boards.items[i] != nullptr && boards.items[i]->name == m_board.name)
            entry = boards.items[i];
    }
    if (entry == nullptr) {
        std::unique_ptr<CMeasHWBoard> added(new CMeasHWBoard());
        boards.Add(added.get());  // a full list raises before the list holds the record
        entry = added.release();
    }
    entry->Set(m_board.name, m_board.serialNumber, m_board.version, m_board.versionDetail);
}

// Buffers and raw dump -------------------------------------------------------------------------------------

void CDeviceThread::ResetBuffers()
{
    if (m_deviceBuffers == nullptr)
        return;
    for (int i = 0; i < m_deviceBuffers->count; ++i) {
        if (m_deviceBuffers->items[i] != nullptr)
            m_deviceBuffers->items[i]->Reset();
    }
}

bool CDeviceThread::DumpSaverStart()
{
    DumpSaverStop();
    if (!m_dumpEnabled)
        return true;
    try {
        m_dumpSaver.reset(new CSaverDump());
        m_dumpSaver->Init(m_dataModel, DeviceName());
        m_dumpSaver->ClearSeparator();  // the dump holds the received bytes and nothing between them
        m_dumpSaver->Open();
        LogDevice(Poco::format("DumpSaverStart: %s", m_dumpSaver->GetFileName()), kInfoPriority);
    } catch (const Poco::Exception& e) {
        LogDevice(Poco::format("DumpSaverStart: Error - %s", m_dumpSaver->GetFileName()), kInfoPriority);
        LogException("DumpSaverStart", e);
        // A dump that did not open writes nothing; the measurement goes on without it.
        m_dumpSaver.reset();
        return false;
    }
    return true;
}

void CDeviceThread::DumpSaverStop()
{
    if (m_dumpSaver) {
        LogDevice(Poco::format("DumpSaverStop: %s", m_dumpSaver->GetFileName()), kInfoPriority);
        std::unique_ptr<CSaverDump> saver = std::move(m_dumpSaver);
        saver->Finish();
    }
    m_dumpSaver.reset();
}

// Logging --------------------------------------------------------------------------------------------------

void CDeviceThread::LogDevice(std::string text, int priority)
{
    Log(Poco::format("%s - %s", DeviceName(), text), priority);
}

std::string CDeviceThread::FormatDeviceText(const std::string& text) const
{
    return Poco::format("Device (%s) - %s", DeviceName(), text);
}

void CDeviceThread::LogException(const std::string& text, const Poco::Exception& exception)
{
    CThread::LogException(FormatDeviceText(text), exception);
}

void CDeviceThread::LogException(const std::string& text, const std::string& message)
{
    CThread::LogException(FormatDeviceText(text), message);
}
