#include "MainThread.h"

#include "core/ExceptionChain.h"
#include "core/ZavException.h"
#include "devices/GpsThread.h"
#include "devices/TVKBrxThread.h"
#include "devices/VarnexThread.h"
#include "model/Device.h"
#include "platform/ThreadName.h"
#include "processing/DataThread.h"
#include "storage/ArchiveManager.h"
#include "trolley/TVKDataModel.h"

#include <Poco/Format.h>
#include <Poco/Message.h>
#include <Poco/ThreadPool.h>

#include <iostream>

namespace {

const char* const kCfgErrorText = "Error in cfg-zav.xml configuration file";
const int kNotifyError = 2;
const int kNotifyErrorWithException = 4;

}  // namespace

CMainThread::CMainThread() = default;

CMainThread::~CMainThread()
{
    m_guiServer.Stop();
    m_ownedDeviceThreads.clear();
    if (m_dataThreadLeftRunning) {
        // The thread still uses both: the process ends without freeing them.
        (void)m_dataThread.release();
        (void)m_dataModel.release();
    }
    m_dataThread.reset();
    m_publishedModel = nullptr;
    m_dataModel.reset();
}

CDataModel* CMainThread::GetDataModel()
{
    return m_publishedModel.load();
}

void CMainThread::WaitForDataModel(CClock& clock, int64_t limitMs)
{
    clock.WaitForChange(m_modelPublished, 0, limitMs);
}

void CMainThread::StopSupervision()
{
    RequestStop();
    if (CDataModel* model = m_publishedModel.load())
        model->WakeStateWaiters();
}

CTVKDataModel* CMainThread::CreateDataModel()
{
    return new CTVKDataModel();
}

void CMainThread::Process()
{
    SetCurrentThreadName("Main");
    CDataModel* model = nullptr;
    try {
        Init();
        model = m_dataModel.get();
        model->ChangeState(SystemState::HwStandBy);
        bool stopRequested = false;
        for (;;) {
            // Taken before the looks: a stop or a change after them ends the wait at once.
            const uint64_t seen = model->GetStateChangeSignal().GetCount();
            if (GetRequest(0) == kStopRequest)
                stopRequested = true;
            if (model->GetState() == SystemState::Quit || stopRequested ||
                model->IsQuitLeavingStoredReadRequested())
                break;
            CClock::System().WaitForChange(model->GetStateChangeSignal(), seen, kQuitPollMs);
        }
    } catch (const Poco::RuntimeException& exception) {
        LogException("MainThread::Process - Runtime Error", exception);
        if (m_dataModel != nullptr) {
            m_dataModel->ChangeState(SystemState::Error);
            m_dataModel->AddExceptionNotification("", kNotifyError, "", exception);
        }
    } catch (const Poco::LogicException& exception) {
        LogException("MainThread::Process - Logic Error", exception);
        if (m_dataModel != nullptr) {
            m_dataModel->ChangeState(SystemState::ErrorFatal);
            m_dataModel->AddExceptionNotification("", kNotifyError, "", exception);
        }
    } catch (const Poco::Exception& exception) {
        LogException("MainThread::Process - Error", exception);
        if (m_dataModel != nullptr) {
            m_dataModel->ChangeState(SystemState::ErrorFatal);
            m_dataModel->AddExceptionNotification("", kNotifyError, "", exception);
        }
    } catch (const std::exception& exception) {
        LogException("MainThread::Process - System Error ", std::string(exception.what()));
        if (m_dataModel != nullptr) {
            m_dataModel->ChangeState(SystemState::ErrorFatal);
            m_dataModel->AddNotification("", kNotifyError, "", "");
        }
    } catch (...) {
        LogException("MainThread::Process - Fatal Error ", std::string());
        if (m_dataModel != nullptr) {
            m_dataModel->ChangeState(SystemState::ErrorFatal);
            m_dataModel->AddNotification("", kNotifyError, "", "");
        }
    }
    Stop();
}

void CMainThread::Init()
{
    try {
        m_dataModel.reset(CreateDataModel());
        m_publishedModel = m_dataModel.get();
        m_modelPublished.Notify();
        m_dataModel->SetRunMode(m_runMode);
        m_dataModel->SetRootDir(m_dataPath);
        m_dataModel->Init();
        InitCoreThreads();
    } catch (const ZavException& exception) {
        throw ZavThreadException("MainThread::Init->Error during inicialization!", exception);
    }
}

void CMainThread::InitCoreThreads()
{
    switch (m_dataModel->GetRunMode()) {
    case MEAS:
        InitMeasCoreThreads();
        break;
    case EVAL:
        InitEvalCoreThreads();
        break;
    case PROC:
        InitProcCoreThreads();
        break;
    case CALIB:
        InitCalibCoreThreads();
        break;
    default:
        break;
    }
}

void CMainThread::RunGuardedSteps(const char* logText, bool startDevices)
{
    try {
        if (logText != nullptr)
            Log(logText, Poco::Message::PRIO_DEBUG);
        m_dataModel->LoadCfgZav();
        // An archive that a core ended while writing is no archive: it goes before anything else is written, once
        // the configuration says which names an archive takes.
        CArchiveManager::RemoveUnfinished(*m_dataModel);
        StartDataThread();
        if (startDevices)
            CreateDeviceThreads();
    } catch (const Poco::Exception& exception) {
        m_dataModel->AddExceptionNotification(kCfgErrorText, kNotifyErrorWithException, "", exception);
        m_dataModel->ChangeState(SystemState::ErrorFatal);
        LogException(kCfgErrorText, exception);
        // A core that cannot read its configuration does nothing until someone mends the file: the one who
        // started it learns at once which file, element and value, without a GUI or the log.
        // (Batch processing says it in its own failure report.)
        if (m_dataModel->GetRunMode() != PROC)
            std::cerr << kCfgErrorText << ": " << ExceptionMessageChain(exception) << std::endl;
    }
}

void CMainThread::InitMeasCoreThreads()
{
    RunGuardedSteps("MainThread::InitMeasCoreThreads - LoadCfgZav", true);
    StartGuiServer();
}

void CMainThread::InitEvalCoreThreads()
{
    RunGuardedSteps(nullptr, false);
    StartGuiServer();
}

void CMainThread::InitProcCoreThreads()
{
    RunGuardedSteps("MainThread::InitProcCoreThreads - LoadCfgZav", false);
}

void CMainThread::InitCalibCoreThreads()
{
    RunGuardedSteps("MainThread::InitCalibCoreThreads - LoadCfgZav", true);
    StartGuiServer();
}

void CMainThread::StartDataThread()
{
    m_dataThread = std::make_unique<CDataThread>();
    m_dataThread->Attach(m_dataModel.get());
    m_dataRunner.setName("Data");
    m_dataRunner.start(*m_dataThread);
    m_dataRunnerJoinable = true;
    // The data thread follows the state machine as soon as its loop runs: wait for that, not for the whole
    // settle time, so a core answers its GUI and a batch run starts without a fixed pause.
    m_dataThread->WaitUntilRunning(kDataThreadSettleMs);
}

CDevice* CMainThread::FindDevice(const std::string& name) const
{
    for (int i = 0; i < m_dataModel->Devices.count; ++i) {
        CDevice* device = m_dataModel->Devices.items[i];
        if (device != nullptr && device->GetName() == name)
            return device;
    }
    throw ZavCfgException("MainThread::CreateDeviceThreads - unknown device '" + name + "'");
}

void CMainThread::StartDeviceThread(const std::string& deviceName, CDeviceThread* thread, int deviceNumber)
{
    m_ownedDeviceThreads.emplace_back(thread);
    thread->Init(m_dataModel.get(), FindDevice(deviceName), deviceNumber);
    m_deviceThreads.Add(thread);
    Poco::ThreadPool::defaultPool().start(*thread, deviceName);
}

void CMainThread::CreateDeviceThreads()
{
    m_deviceThreads.SetCapacity(kDeviceThreadCapacity);
    StartDeviceThread("BRX01", new CTVKBrxThread(), 0);
    if (FindDevice("VNX01")->IsEnabled())
        StartDeviceThread("VNX01", new CVarnexThread(), 1);
    if (FindDevice("VNX02")->IsEnabled())
        StartDeviceThread("VNX02", new CVarnexThread(), 2);
    if (FindDevice("GPS01")->IsEnabled())
        StartDeviceThread("GPS01", new CGpsThread(), 0);
}

void CMainThread::StartGuiServer()
{
    Poco::Net::SocketAddress address;
    try {
        address = CGuiServer::GetGuiAddress(GetGuiPort(m_runMode));
    } catch (const Poco::Exception& exception) {
        std::cerr << "MainThread::StartGuiServer - " << exception.message() << std::endl;
        throw;
    }
    try {
        m_guiServer.Start(m_dataModel.get(), address);
    } catch (const Poco::Exception& exception) {
        // A core that no GUI can reach (its port taken by another core, say) is of no use to the operator, who
        // may not read the log: the cause goes to standard error too.
        std::cerr << "MainThread::StartGuiServer - cannot listen on " << address.toString() << ": "
                  << exception.displayText() << std::endl;
        throw;
    }
}

void CMainThread::Stop()
{
    if (m_dataModel != nullptr && m_dataModel->GetState() == SystemState::Error)
        m_dataModel->ChangeState(SystemState::Quit);
    // A connection may wait for the opened measurement, which the data thread holds for as long as a hung disk
    // takes to read it: such a wait ends, so that the server's stop waits for no disk.
    if (m_dataModel != nullptr)
        m_dataModel->OpenedMeasurement().EndConnectionWaits();
    m_guiServer.Stop();
    for (int i = 0; i < m_deviceThreads.count; ++i)
        m_deviceThreads.items[i]->RequestStop();
    // The pool starts its own threads when first asked for: a core that started no device thread (the
    // batch processor, the evaluation core) has nothing to join there.
    if (m_deviceThreads.count > 0)
        Poco::ThreadPool::defaultPool().joinAll();
    if (m_dataThread != nullptr) {
        m_dataThread->RequestStop();
        // The data thread may be pausing until the state changes: woken, it takes the stop at once.
        if (m_dataModel != nullptr)
            m_dataModel->WakeStateWaiters();
        // Joined whenever it was started, also when its loop has already ended: only the join orders the
        // thread's last steps before the data thread object is destroyed.
        if (m_dataRunnerJoinable)
            JoinDataThread();
        m_dataRunnerJoinable = false;
    }
    // No GUI inserts an event any more and no run will come to take those still waiting.
    if (m_dataModel != nullptr)
        m_dataModel->TellEventsLeftWaiting();
}

void CMainThread::JoinDataThread()
{
    if (m_dataModel == nullptr || !m_dataModel->IsQuitLeavingStoredReadRequested()) {
        m_dataRunner.join();
        return;
    }
    // The quit left an open or a re-evaluation's start behind: its thread may sit in a read of the stored folder
    // for as long as the disk takes. The quit has waited for that read already, so a thread still in it is
    // given only a moment more; one that has left it ends its loop at once.
    const bool storedRead = m_dataModel->IsReadingStoredMeasurement();
    const bool reload = !storedRead && m_dataModel->IsLoadingCfgZav();
    const int waitMs = storedRead || reload ? kDataThreadEndInStoredReadMs : kDataThreadEndAfterQuitMs;
    if (m_dataRunner.tryJoin(waitMs))
        return;
    m_dataThreadLeftRunning = true;
    const std::string read = reload ? std::string("cfg_zav.xml")
                                    : Poco::format("the stored measurement %s", m_dataModel->GetMeasurementPath());
    Log(Poco::format("MainThread::Stop - the data thread did not end within %d ms of the quit: it still reads "
                     "%s; the core ends without it, and %s",
                     waitMs, read,
                     reload ? std::string("the read has changed no file") : m_dataModel->GetStoredReadChanges()),
        Poco::Message::PRIO_WARNING);
}
