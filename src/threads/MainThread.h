// The supervision thread of the core. It creates the trolley's data model, loads the configuration,
// starts the data thread, the device threads of the run mode and the GUI server, requests HwStandBy and
// waits for the state Quit; then it stops everything in a fixed order: the GUI server, the device threads,
// the data thread. Errors of start-up become a system state (Error or ErrorFatal) with a notification for
// the GUI; the thread itself never lets an exception escape. Its wait for Quit ends as soon as the state
// changes, at the latest after 150 ms. A quit that left the read of a stored measurement behind (an open or a
// re-evaluation's start on a slow or hung disk) waits only a while for the data thread, and the core ends without it.
#pragma once

#include "CoreSupervisor.h"
#include "GuiServer.h"

#include "core/ChangeSignal.h"
#include "core/ObjectCollection.h"
#include "core/Thread.h"

#include <Poco/Thread.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CDataThread;
class CDevice;
class CDeviceThread;
class CTVKDataModel;

class CMainThread : public CThread, public CCoreSupervisor {
public:
    static constexpr int kQuitPollMs = 150;
    // The longest wait for the data thread's loop to begin.
    static constexpr int kDataThreadSettleMs = 200;
    // The longest wait for the data thread to end after a quit that left the read of a stored measurement behind,
    // once it has left that read, and while it is still in it.
    static constexpr int kDataThreadEndAfterQuitMs = 2000;
    static constexpr int kDataThreadEndInStoredReadMs = 200;
    static constexpr int kDeviceThreadCapacity = 10;

    CMainThread();
    // Deletes the GUI server, the thread objects and the data model; Process has stopped the threads.
    ~CMainThread() override;

    void run() override { Process(); }
    virtual void Process();

    void SetRunMode(RunMode mode) override { m_runMode = mode; }
    void SetDataPath(const std::string& path) override { m_dataPath = path; }
    CDataModel* GetDataModel() override;
    void WaitForDataModel(CClock& clock, int64_t limitMs) override;
    // The stop request, and a wake-up of the quit wait so that it is taken at once.
    void StopSupervision() override;
    Poco::Runnable& GetRunnable() override { return *this; }
    bool LeftThreadsRunning() const override { return m_dataThreadLeftRunning; }

    virtual void Init();
    virtual void Stop();
    virtual void InitCoreThreads();
    virtual void InitMeasCoreThreads();
    virtual void InitEvalCoreThreads();
    virtual void InitProcCoreThreads();
    virtual void InitCalibCoreThreads();
    virtual void StartDataThread();
    virtual void CreateDeviceThreads();
    virtual void StartGuiServer();
    virtual int GetGuiPort(RunMode mode) { return CGuiServer::GetGuiPort(mode); }

    const CGuiServer& GetGuiServer() const { return m_guiServer; }
    int GetDeviceThreadCount() const { return m_deviceThreads.count; }
    CThread* GetDeviceThread(int index) const { return m_deviceThreads.items[index]; }
    bool HasDataThread() const { return m_dataThread != nullptr; }

protected:
    // The trolley's data model of the run mode; a test may hand a subclass with its own chain.
    virtual CTVKDataModel* CreateDataModel();

private:
    // The steps of a mode before its GUI server: an error there is a configuration error.
    void RunGuardedSteps(const char* logText, bool startDevices);
    void StartDeviceThread(const std::string& deviceName, CDeviceThread* thread, int deviceNumber);
    CDevice* FindDevice(const std::string& name) const;
    // Waits for the data thread's end; after a quit that left the read of a stored measurement behind, only a while.
    void JoinDataThread();

    std::unique_ptr<CDataThread> m_dataThread;
    Poco::Thread m_dataRunner;
    bool m_dataRunnerJoinable = false;
    // The data thread did not end in time: it still uses the model, which the process ends without freeing.
    std::atomic<bool> m_dataThreadLeftRunning{false};
    CObjectCollection<CThread> m_deviceThreads;
    std::vector<std::unique_ptr<CThread>> m_ownedDeviceThreads;
    CGuiServer m_guiServer;
    std::unique_ptr<CTVKDataModel> m_dataModel;
    std::atomic<CDataModel*> m_publishedModel{nullptr};
    // Notified once the model is published.
    CChangeSignal m_modelPublished;
    RunMode m_runMode = MEAS;
    std::string m_dataPath;
};
