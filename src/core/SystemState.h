// The one system state that every thread of the core follows. A thread or the GUI requests a state; the
// transition table decides whether the request is accepted; the requested state becomes current once every
// registered thread (observer) has acknowledged it; some states request their follow-up by themselves.
// Threads poll this object instead of passing work by queue; a thread that waits for a state waits on the
// change signal, which every request, acknowledgement and completed change notifies, instead of sleeping a
// fixed pause between its polls.
//
// Every thread polls and changes it at once, and the polls themselves move it on (AutoAdvance), so every
// operation runs under one internal re-entrant lock: Changed calls AutoAdvance, which calls Change, which
// consults IsChangeAllowed, all while holding it.
#pragma once

#include "RunMode.h"
#include "ChangeSignal.h"
#include "SystemStateCode.h"

#include <Poco/LocalDateTime.h>

#include <functional>

#include <mutex>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

class CSystemState {
public:
    CSystemState();
    virtual ~CSystemState();

    CSystemState(const CSystemState&) = delete;
    CSystemState& operator=(const CSystemState&) = delete;

    // Reset, then room for maxObservers observers, each starting in the current state.
    virtual void Init(int maxObservers);
    // Back to Init in run mode MEAS with no observer slots and every time stamp at 1970-01-01 00:00:00.
    virtual void Reset();

    virtual void SetRunMode(RunMode mode);
    virtual RunMode GetRunMode() const;

    // An observer acknowledges the requested state, or reports another one, which is then judged like a
    // request from outside (this is how the data thread moves the system to Error or ErrorFatal).
    virtual bool SetObserverState(int index, SystemState state);
    // Requests a state; false (and a log line that says why) when the transition table refuses it.
    virtual bool Change(SystemState state);
    // Requests a state whose request carries a change of its own (the folder of a re-evaluation, the
    // calibration of a run): the change is applied under the lock that accepts the request, before any
    // thread can see the new state, and only when the request moves the system on. A request the table
    // refuses, or one for the state already requested, applies nothing and is refused. When applying
    // throws, the request is not made and the exception passes on.
    virtual bool ChangeCarrying(SystemState state, const std::function<void()>& applyOnAccept);
    // Requests a state as Change does, and when the request moves the system on, first notes what the change
    // needs known before any thread can act on it (the card sample of an operator's command): the note runs under
    // the lock that accepts the request, before the new state is visible. A repeated request notes nothing and
    // is answered as Change answers it.
    virtual bool ChangeNoting(SystemState state, const std::function<void()>& noteOnAccept);
    // Error for a name or index that belongs to no registered observer.
    virtual SystemState GetObserverState(const std::string& name) const;
    virtual SystemState GetObserverStateByIndex(int index) const;

    // The poll: automatic follow-ups, then the requested state becomes current once all observers are in it.
    virtual SystemState Changed();
    virtual SystemState GetRequestedState();

    virtual bool IsReturnState();
    // The state that Finish, RecalculateStop and Error lead back to: HwStandBy or Idle, whichever was
    // requested last (ErrorFatal once that was requested).
    SystemState GetReturnState() const;
    // How many times an error state was requested since construction: Error passes back to the return
    // state within a poll or two, so a watcher compares counts instead of catching the state.
    uint64_t GetErrorRequestCount() const;
    virtual bool IsIdle();
    virtual bool IsMeasuring();
    virtual bool IsRecalculating();
    virtual bool IsPreviewing();
    virtual bool IsCalibrating();
    virtual bool IsMeasMode() const;
    virtual bool IsEvalMode() const;
    virtual bool IsProcMode() const;
    virtual bool IsCalibMode() const;

    virtual void SetCoreBootingTime();
    virtual Poco::LocalDateTime GetCoreBootingTime() const;
    virtual void SetHwStandByTime();
    virtual Poco::LocalDateTime GetHwStandByTime() const;
    virtual void SetHwStartingTime();
    virtual Poco::LocalDateTime GetHwStartingTime() const;
    virtual void SetHwStoppingTime();
    virtual Poco::LocalDateTime GetHwStoppingTime() const;
    virtual void SetHwUpTime();
    virtual Poco::LocalDateTime GetHwUpTime() const;
    virtual void SetStartTime();
    // The start of a measurement given as "%y%m%d%H%M%S" (taken as it stands, no time-zone shift); an empty
    // text means now. A text that does not parse raises the parser's exception and changes nothing.
    virtual void SetManualStartTimestamp(const std::string& text);
    virtual Poco::LocalDateTime GetStartTime() const;
    virtual void SetStopTime();
    // Errors end a measurement too: they set the Stop stamp.
    virtual void SetErrorTime();
    virtual Poco::LocalDateTime GetStopTime() const;
    virtual void SetUserResponseTime();
    virtual Poco::LocalDateTime GetUserResponseTime() const;

    virtual void SetLogger(Poco::Logger* logger);
    virtual Poco::Logger* GetLogger();

    virtual bool AllObserversIn(SystemState state) const;
    // The transition table with its rules for error states, evaluation mode and pending changes.
    virtual bool IsChangeAllowed(SystemState state) const;
    virtual void AutoAdvance();
    virtual void OnChangeRequested(SystemState state);
    virtual void OnChanged(SystemState state);

    // Adds an observer in the current state; its index, or -1 when every slot is taken.
    int Register(const std::string& name);

    // Notified whenever a request is accepted, an observer's state changes or the current state changes.
    const CChangeSignal& GetChangeSignal() const { return m_changeSignal; }
    // Wakes every thread waiting on the change signal, with no change: it looks again at what it waits for.
    void WakeWaiters() { m_changeSignal.Notify(); }

protected:
    // The wall-clock time that the stamps take; an override point so that stamps can be ordered at will.
    virtual Poco::LocalDateTime Now() const;

private:
    bool IsChangePending() const { return m_current != m_requested; }
    void LogNotice(const std::string& text);
    void Stamp(Poco::LocalDateTime& stamp, const char* label);
    bool AutoFollowUp(SystemState state, SystemState& followUp) const;

    mutable std::recursive_mutex m_mutex;
    Poco::Logger* m_logger = nullptr;
    SystemState m_current = SystemState::Init;
    SystemState m_requested = SystemState::Init;
    SystemState m_returnState = SystemState::Init;
    uint64_t m_errorRequestCount = 0;
    std::vector<SystemState> m_observerStates;
    std::vector<std::string> m_observerNames;
    int m_capacity = 0;
    int m_observerCount = 0;
    RunMode m_runMode = MEAS;
    Poco::LocalDateTime m_coreBootingTime;
    Poco::LocalDateTime m_hwStandByTime;
    Poco::LocalDateTime m_hwUpTime;
    Poco::LocalDateTime m_hwStartingTime;
    Poco::LocalDateTime m_hwStoppingTime;
    Poco::LocalDateTime m_startTime;
    Poco::LocalDateTime m_stopTime;
    Poco::LocalDateTime m_userResponseTime;
    CChangeSignal m_changeSignal;
};
