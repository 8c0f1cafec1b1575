// The one thread that moves measurement data through the processing chain ("Data"). It has no queue: it
// follows the system state machine of the data model, calls one data-model operation for each state change
// it takes part in, acknowledges the change as the observer "Data", and in the measuring states runs one
// processing step per loop (every domain of every segment once). It is also where failures of the data path
// become system states: each is logged, queued as a notification for the GUI and turned into a request for
// Error or ErrorFatal; no exception ever leaves run().
//
// Its waits (0, 2 and 10 ms) and the timing of its steps go through the injectable clock; the 10 ms pause
// of a pass with nothing to do ends early when the system state changes.
#pragma once

#include "core/Clock.h"
#include "core/SystemStateCode.h"
#include "core/Thread.h"

#include <Poco/Event.h>

#include <cstdint>
#include <exception>

namespace Poco {
class Exception;
}

class CDataModel;
class CSegment;
template <typename T>
class CObjectCollection;

class CDataThread : public CThread {
public:
    static constexpr int kRequestTimeoutMs = 150;
    static constexpr int64_t kIdlePollMs = 10;
    static constexpr int64_t kNoRecordSleepMs = 2;
    static constexpr int64_t kSlowStepMs = 100;
    // How long a stop waits for the processing to make the steps of the card samples taken before the stop was
    // accepted; a quit or a stop signal still ends the core within seconds.
    static constexpr int64_t kStopCatchUpMs = 5000;
    // Passes in a row that make no record before the stop gives up waiting for the processing.
    static constexpr int kStopCatchUpIdlePasses = 3;

    explicit CDataThread(CClock& clock = CClock::System());

    // Keeps the model and its segments, then registers the observer "Data"; returns true.
    virtual bool Attach(CDataModel* dataModel);
    // The hooks before and after the loop, with one pass of Process per request read; the pass after the
    // stop request is the last.
    void run() override;
    // Waits until run() has begun, at most the time given; whether it has.
    bool WaitUntilRunning(long timeoutMs) { return m_running.tryWait(timeoutMs); }

    // One pass of state following.
    virtual void Process();
    // Starts the measurement of the data model and restarts the loop statistics. The notifications of the
    // previous run, kept until now for the operator, are cleared first.
    virtual void Start();
    // Stops the measurement of the data model and logs the loop statistics.
    virtual void Stop();
    // Makes the steps of the card samples the run took before its stop was accepted, which a data thread behind
    // the card has not made yet, within kStopCatchUpMs; the run's distance resampler tells at the stop what it did
    // not reach.
    virtual void CatchUpWithTheStop();
    // One processing step with its timing log.
    virtual void ProcessData();
    virtual void Pause();
    virtual void Resume();
    virtual void Rewrite();
    // Opens the stored measurement named by the model; one that cannot be opened requests Error (which
    // closes it again) with a notification, like a failed start.
    virtual void Preview();
    // Closes the stored measurement.
    virtual void Finish();
    // Prepares the model for live work again.
    virtual void SetIdle();
    // One step of re-processing an opened measurement.
    virtual void ReProcess();
    // In Idle with a user request pending, requests UserResponse; always clears the transition flag.
    virtual void CheckUserResponse();

    CDataModel* GetDataModel() const { return m_dataModel; }
    uint64_t GetLoopCount() const { return m_loopCount; }
    uint64_t GetRecordCount() const { return m_recordCount; }

protected:
    virtual void BeforeLoop() {}
    virtual void AfterLoop() {}

private:
    // The operation the requested state asks of this thread before it acknowledges the state.
    void TakePartIn(SystemState requested, SystemState own);
    void Sleep(int64_t ms);
    // The pause of a pass with nothing to do, which ends as soon as the system state moves on from what the
    // pass saw (the count of changes seen before it read the states), and at the latest after 10 ms; the
    // last pass does not pause.
    void IdleUntilStateChange(uint64_t seen);
    // Runs a processing step, the start or the stop; a failure is logged, notified with the given text and
    // then requests Error.
    template <typename Step>
    void RunStage(const char* place, const char* notification, Step step);
    void ReportStageFailure(const char* notification, const std::string& technicalDetail);
    // Clears the notifications of the previous run.
    void BeginRun();
    // Stops the run that an error ended; a run that never reached measuring leaves no folder behind.
    void StopFailedRun();
    // The same for any other operation of a pass, chosen by the exception's class.
    void ReportPassFailure(std::exception_ptr failure);
    void LogSlowStep(int64_t elapsedMs);

    CClock& m_clock;
    bool m_transition = false;
    // The pass that run() makes after the stop request, its last.
    bool m_lastPass = false;
    // From a start (or a re-processing start) until its stop: an error outside a run has nothing to stop,
    // store or pack.
    bool m_runStarted = false;
    // Set once this run's start has been followed by measuring (or re-processing): from then on the run
    // holds data, and an error ends it without taking its folder away.
    bool m_runReachedMeasuring = false;
    CDataModel* m_dataModel = nullptr;
    CObjectCollection<CSegment>* m_segments = nullptr;
    int64_t m_startTimeUs = 0;
    uint64_t m_loopCount = 0;
    uint64_t m_recordCount = 0;
    // Set once run() has begun.
    Poco::Event m_running{Poco::Event::EVENT_MANUALRESET};
};
