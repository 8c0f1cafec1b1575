// The base of the device threads (measuring card, GPS receiver, laser cameras). A device thread follows the
// system state on its own: every loop it reads the requested, the current and its own acknowledged state,
// runs the one handler that fits and acknowledges a requested state once that handler reports success.
// Subclasses only fill in the handlers; the dispatch, the waiting for the data thread, the error reports,
// the transition timing log, the sample statistics, the raw dump and the publication of the board
// identification live here.
//
// Every pause of the loop goes through the thread's clock (the system clock unless a test hands another).
// The thread is set up with Init before it runs and is stopped by its stop request (CThread).
#pragma once

#include "core/Clock.h"
#include "core/SystemStateCode.h"
#include "core/Thread.h"
#include "model/MeasHWBoard.h"

#include <Poco/Timestamp.h>

#include <cstdint>
#include <memory>
#include <string>

class CDataModel;
class CDataVectorBuffer;
class CDataVectorInfo;
class CDevice;
class CSaverDump;
template <typename T>
class CObjectCollection;

class CDeviceThread : public CThread {
public:
    CDeviceThread();
    ~CDeviceThread() override;
    CDeviceThread(const CDeviceThread&) = delete;
    CDeviceThread& operator=(const CDeviceThread&) = delete;

    void run() override;
    void LogException(const std::string& text, const Poco::Exception& exception) override;
    void LogException(const std::string& text, const std::string& message) override;

    // Attaches the thread to the model and the device and registers it as an observer of the system state
    // under the device's name. A thread that cannot register could never acknowledge a state, so a full
    // observer list raises ZavThreadException instead of leaving a thread that would wait forever.
    virtual bool Init(CDataModel* dataModel, CDevice* device, int deviceNumber);
    virtual void OnRunBegin() {}
    virtual void OnRunEnd() {}
    // One step of the state follower.
    virtual void Process();

    // Handlers; a transition handler is called again on every loop until it returns true.
    virtual bool InitDevice() { return true; }
    virtual bool OnHwStandBy() { return true; }
    virtual bool HWStart() { return true; }
    virtual bool OnHwStop() { return true; }
    virtual bool HwDispose() { return true; }
    virtual bool ConfigureDevice() { return true; }
    // True only once the data thread (observer "Data") has acknowledged Idle; publishes the board then.
    virtual bool OnIdle();
    virtual bool StartMeasure();
    virtual bool OnMeasure() { return true; }
    // True while Measure follows a Resume: the measurement goes on rather than starting anew.
    bool IsResumingMeasurement() const;
    // Logs the sample statistics of the measurement.
    virtual bool StopMeasure();
    virtual bool OnError() { return true; }
    virtual bool PauseMeasure() { return true; }
    virtual bool ResumeMeasure() { return true; }
    virtual bool OnFurtherState() { return true; }
    // Work while the system stays Idle, HwStandBy, or Measure / Pause / Resume.
    virtual bool IdleProcess() { return true; }
    virtual bool HwStandByProcess() { return true; }
    virtual bool ProcessData() { return true; }
    virtual bool OnErrorFatal() { return true; }

    virtual CDevice* GetDevice() const { return m_device; }
    virtual void SetBoardInfo(const std::string& text1, const std::string& text2, const std::string& text3);
    virtual CMeasHWBoard GetBoard() const { return m_board; }
    // Copies the own board record into the configuration's board list (the entry of the device's name,
    // appended when there is none) under DeviceThreadMutex.
    virtual void RegisterBoard();
    // The layout of the device's records: where each value sits in a record of the device's buffers.
    virtual CDataVectorInfo* GetDataHandler() const { return m_dataHandler; }
    virtual void ResetBuffers();
    virtual bool DumpSaverStart();
    virtual void DumpSaverStop();
    virtual void LogDevice(std::string text, int priority);
    virtual std::string FormatDeviceText(const std::string& text) const;

    // The clock of every pause of the loop and of the subclasses' waits.
    void UseClock(CClock& clock);
    CClock& Clock() const { return *m_clock; }

    int64_t GetSampleCount() const { return m_sampleCount; }
    int64_t GetProcessCount() const { return m_processCount; }

protected:
    // Waits through the clock; 0 ms only yields to the other threads.
    void SleepMs(int64_t ms);
    std::string DeviceName() const;
    CDataModel* DataModel() const { return m_dataModel; }
    const CObjectCollection<CDataVectorBuffer>* DeviceBuffers() const { return m_deviceBuffers; }
    CSaverDump* DumpSaver() const { return m_dumpSaver.get(); }
    void SetDumpEnabled(bool enabled) { m_dumpEnabled = enabled; }
    bool IsDumpEnabled() const { return m_dumpEnabled; }

    int64_t m_sampleCount = 0;
    int64_t m_processCount = 0;
    Poco::Timestamp m_statisticsStart;

private:
    void RunSteadyState(SystemState current);
    void RunTransition(SystemState requested, SystemState own);
    // A transition handler's success acknowledges the state; false leaves it for the next loop.
    void Acknowledge(SystemState requested, bool done);
    void ReportError(SystemState state, const char* notification, const std::string& technicalDetail);
    void LogTransitionTiming(SystemState own, SystemState current);

    CDevice* m_device = nullptr;
    int m_deviceNumber = 0;
    CMeasHWBoard m_board;
    CDataModel* m_dataModel = nullptr;
    const CObjectCollection<CDataVectorBuffer>* m_deviceBuffers = nullptr;
    CDataVectorInfo* m_dataHandler = nullptr;
    Poco::Timestamp m_transitionStart;
    SystemState m_transitionFrom = SystemState::Init;
    SystemState m_transitionTo = SystemState::Init;
    std::unique_ptr<CSaverDump> m_dumpSaver;
    bool m_dumpEnabled = false;
    CClock* m_clock;
};
