/*
 * Runs a state machine shared by several threads, built on a current state, a requested state and
 * the last state reported by each observer. Change records a request that IsChangeAllowed accepts,
 * observers confirm it through SetObserverState, and Changed makes it current once they all agree.
 * While current and requested differ, a change is pending and nearly all other requests are
 * refused. Polling also drives the machine, because Changed and GetRequestedState first let
 * AutoAdvance request the next step. Time stamps are taken along the way, and in calibration mode
 * they decide what that next step is.
 */
#include "SystemState.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using S = SystemState;

const char* const kStampFormat = "%y-%m-%d %H:%M:%S";
// Two digits each for year, month, day, hour, minute and second, without separators: twelve in
// all.
const char* const kManualStampFormat = "%y%m%d%H%M%S";
const char* const kIncorrectSuffix = " - incorrect";

// Values that are no state (a number from the GUI, say) belong to no set.
constexpr uint32_t Bit(S state)
{
    // The range is tested before the shift, because shifting by a negative or too large amount is
    // undefined. The resulting 0 matches no set.
    return static_cast<int32_t>(state) >= 0 && static_cast<int32_t>(state) < kSystemStateCount
               ? 1u << static_cast<int32_t>(state)
               : 0u;
}

// One bit per state, so a count of 3 would give binary 111. The count has to stay below 32 for the
// shift to be defined.
constexpr uint32_t kAnyState = (1u << kSystemStateCount) - 1u;

// States that may be requested from each current state (indexed by the current state) when no change is
// pending. The error states are reached from everywhere by their own rule, not through this table.
constexpr uint32_t kAllowedRequests[kSystemStateCount] = {
    /* Init */ Bit(S::HwStandBy),
    /* HwStandBy */ Bit(S::HwStart) | Bit(S::Prepare) | Bit(S::RecalculateStart) | Bit(S::Quit),
    /* HwStart */ Bit(S::Idle),
    /* HWStop */ Bit(S::HwStandBy),
    /* Idle */ Bit(S::HWStop) | Bit(S::Start) | Bit(S::UserResponse) | Bit(S::Prepare) | Bit(S::RecalculateStart) |
        Bit(S::Quit),
    /* Measure */ Bit(S::Stop) | Bit(S::Pause),
    /* Start */ Bit(S::Measure),
    /* Stop */ Bit(S::Idle),
    /* Pause */ Bit(S::Stop) | Bit(S::Resume),
    /* Resume */ Bit(S::Measure),
    /* Rewrite */ 0u,
    /* UserResponse */ Bit(S::Idle) | Bit(S::Quit),
    /* Preview */ Bit(S::Finish) | Bit(S::ReProcess) | Bit(S::Quit),
    /* Prepare */ Bit(S::Preview),
    /* Finish */ Bit(S::HwStandBy) | Bit(S::Idle),
    /* ReProcess */ Bit(S::Preview) | Bit(S::Finish) | Bit(S::Quit),
    /* Recalculate */ Bit(S::RecalculateStop),
    /* RecalculateStart */ Bit(S::Recalculate),
    /* RecalculateStop */ Bit(S::HwStandBy) | Bit(S::Idle),
    /* Quit */ kAnyState,
    /* Error */ Bit(S::HwStandBy) | Bit(S::Idle),
    /* ErrorFatal */ Bit(S::Quit),
    /* ErrorWithQuit */ Bit(S::Quit),
};

// The only states an evaluation core may be asked for.
constexpr uint32_t kEvalModeStates =
    Bit(S::HwStandBy) | Bit(S::Preview) | Bit(S::Prepare) | Bit(S::Finish) | Bit(S::ReProcess) | Bit(S::Quit);

bool Contains(uint32_t set, S state)
{
    return (set & Bit(state)) != 0u;
}

std::string Text(S state)
{
    // Poco::format takes a std::string for %s, not a character pointer, hence the conversion.
    return SystemStateToText(state);
}

Poco::LocalDateTime Epoch()
{
    // Stands for "not stamped yet": it lies before any time the clock gives, which the comparison
    // in AutoAdvance relies on.
    return Poco::LocalDateTime(1970, 1, 1, 0, 0, 0, 0, 0);
}

}  // namespace

CSystemState::CSystemState()
{
    Reset();
}

CSystemState::~CSystemState()
{
    Lock lock(m_mutex);
    m_observerStates.clear();
    m_observerNames.clear();
}

void CSystemState::Init(int maxObservers)
{
    Lock lock(m_mutex);
    // Must come before the capacity is set, since Reset puts it back to 0. Indexes handed out by
    // earlier Register calls are void afterwards.
    Reset();
    // With 0 or a negative number no observer can register, and each accepted request completes at
    // the next call of Changed.
    m_capacity = maxObservers > 0 ? maxObservers : 0;
    m_observerCount = 0;
    m_observerStates.assign(static_cast<size_t>(m_capacity), m_current);
    m_observerNames.assign(static_cast<size_t>(m_capacity), std::string());
}

void CSystemState::Reset()
{
    // The error request count and the logger are kept, so a watcher that compares counts never
    // sees the number fall.
    Lock lock(m_mutex);
    m_observerStates.clear();
    m_observerNames.clear();
    m_capacity = 0;
    m_observerCount = 0;
    // Current and requested are set together so that no change is pending. They are assigned
    // directly, without going through Change, so no stamp is taken and no waiter is woken.
    m_current = S::Init;
    m_requested = S::Init;
    m_returnState = S::Init;
    m_runMode = MEAS;
    const Poco::LocalDateTime epoch = Epoch();
    m_coreBootingTime = epoch;
    m_hwStandByTime = epoch;
    m_hwUpTime = epoch;
    m_hwStartingTime = epoch;
    m_hwStoppingTime = epoch;
    m_startTime = epoch;
    m_stopTime = epoch;
    m_userResponseTime = epoch;
}

void CSystemState::SetRunMode(RunMode mode)
{
    Lock lock(m_mutex);
    // Applies to later requests and polls; a request that is already pending is not judged again.
    m_runMode = mode;
}

RunMode CSystemState::GetRunMode() const
{
    Lock lock(m_mutex);
    return m_runMode;
}

int CSystemState::Register(const std::string& name)
{
    Lock lock(m_mutex);
    // Slots are filled in order and never given back: with room for two, the calls return 0, 1 and
    // then -1.
    if (m_observerCount >= m_capacity)
        return -1;
    const int index = m_observerCount;
    // An observer that joins while a change is pending starts in the old state, so the change also
    // waits for its acknowledgement.
    m_observerStates[static_cast<size_t>(index)] = m_current;
    m_observerNames[static_cast<size_t>(index)] = name;
    ++m_observerCount;
    LogNotice(Poco::format("SystemState::Register (%d:%s)", index, name));
    return index;
}

bool CSystemState::SetObserverState(int index, SystemState state)
{
    Lock lock(m_mutex);
    if (index < 0 || index >= m_observerCount)
        return false;
    // The state already requested always passes, so a plain acknowledgement cannot be refused. A
    // refused report leaves the observer's stored state as it was.
    const bool allowed = IsChangeAllowed(state);
    LogNotice(Poco::format("SystemState::Change %d:%s:(%s) %s", index, m_observerNames[static_cast<size_t>(index)],
                           Text(state), std::string(allowed ? "" : kIncorrectSuffix)));
    if (allowed) {
        SystemState& observerState = m_observerStates[static_cast<size_t>(index)];
        // Observers may report the same state at every poll; waiters are woken just when it
        // differs.
        if (observerState != state) {
            observerState = state;
            m_changeSignal.Notify();
        }
        // A state other than the requested one becomes a new request. This observer is already in
        // it, and the others still have to follow.
        if (state != m_requested)
            Change(state);
    }
    return allowed;
}

bool CSystemState::Change(SystemState state)
{
    Lock lock(m_mutex);
    const bool allowed = IsChangeAllowed(state);
    // Repeating the pending or current request succeeds without a new stamp, log line or wake-up.
    if (state == m_requested)
        return true;
    if (allowed) {
        // Remembered at the request, not at completion, so that Finish, RecalculateStop and Error
        // know where to lead back.
        if (state == S::HwStandBy || state == S::Idle || state == S::ErrorFatal)
            m_returnState = state;
        m_requested = state;
        // Stamps are set before waiters are notified, so a woken thread reads the time that
        // belongs to the new request.
        OnChangeRequested(state);
        LogNotice(Poco::format("SystemState::Change (%s -> %s)", Text(m_current), Text(state)));
        m_changeSignal.Notify();
        return true;
    }
    // Tells two refusals apart in the log: the state cannot follow the current one, or another
    // change is still under way.
    if (!IsChangePending())
        LogNotice(Poco::format("SystemState::Change (%s -> %s) %s", Text(m_current), Text(state),
                               std::string(kIncorrectSuffix)));
    else
        LogNotice(Poco::format("SystemState::Change to (%s) is not possible, because (%s -> %s) in progress",
                               Text(state), Text(m_current), Text(m_requested)));
    return false;
}

bool CSystemState::ChangeCarrying(SystemState state, const std::function<void()>& applyOnAccept)
{
    Lock lock(m_mutex);
    if (state == m_requested) {
        // The run that was asked for first owns the state; a second request would change what it uses.
        LogNotice(Poco::format("SystemState::Change (%s -> %s) already requested%s", Text(m_current), Text(state),
                               std::string(kIncorrectSuffix)));
        return false;
    }
    // Change refuses for the same reason and writes the log line for it.
    if (!IsChangeAllowed(state))
        return Change(state);
    // Runs before m_requested changes, so an exception leaves the state untouched. The callback
    // may call this object again on the same thread, but it must not wait for another thread that
    // needs the lock.
    applyOnAccept();
    return Change(state);
}

bool CSystemState::ChangeNoting(SystemState state, const std::function<void()>& noteOnAccept)
{
    Lock lock(m_mutex);
    // The first test is needed because IsChangeAllowed also accepts the state already requested,
    // and a repeat must not run the note again.
    if (state != m_requested && IsChangeAllowed(state))
        noteOnAccept();
    return Change(state);
}

SystemState CSystemState::GetObserverState(const std::string& name) const
{
    Lock lock(m_mutex);
    // If two observers registered under one name, the first one answers.
    for (int i = 0; i < m_observerCount; ++i) {
        if (m_observerNames[static_cast<size_t>(i)] == name)
            return m_observerStates[static_cast<size_t>(i)];
    }
    return S::Error;
}

SystemState CSystemState::GetObserverStateByIndex(int index) const
{
    Lock lock(m_mutex);
    if (index < 0 || index >= m_observerCount)
        return S::Error;
    return m_observerStates[static_cast<size_t>(index)];
}

SystemState CSystemState::Changed()
{
    Lock lock(m_mutex);
    // A poll makes at most one change current. With HwStart current and an observer registered,
    // one poll requests Idle, the observer acknowledges it, and a later poll makes Idle current.
    AutoAdvance();
    if (IsChangePending() && AllObserversIn(m_requested)) {
        m_current = m_requested;
        OnChanged(m_current);
        LogNotice(Poco::format("SystemState::Changed (%s)", Text(m_current)));
        m_changeSignal.Notify();
    }
    return m_current;
}

SystemState CSystemState::GetRequestedState()
{
    // This query can itself place a request through AutoAdvance, which is why it is not const, but
    // it never completes one.
    Lock lock(m_mutex);
    AutoAdvance();
    return m_requested;
}

bool CSystemState::IsReturnState()
{
    Lock lock(m_mutex);
    return GetRequestedState() == m_returnState;
}

SystemState CSystemState::GetReturnState() const
{
    Lock lock(m_mutex);
    return m_returnState;
}

uint64_t CSystemState::GetErrorRequestCount() const
{
    Lock lock(m_mutex);
    return m_errorRequestCount;
}

bool CSystemState::IsIdle()
{
    // Judged by the requested state, as in the other activity tests: true as soon as Idle is asked
    // for, before the observers have followed.
    return GetRequestedState() == S::Idle;
}

bool CSystemState::IsMeasuring()
{
    Lock lock(m_mutex);
    if (m_runMode != MEAS)
        return false;
    // Mode and state are read under one lock, so they belong to the same moment. Pause and Resume
    // do not count as measuring.
    const S requested = GetRequestedState();
    return requested == S::Measure || requested == S::Start || requested == S::Stop;
}

bool CSystemState::IsRecalculating()
{
    return IsReEvaluationState(GetRequestedState());
}

bool CSystemState::IsPreviewing()
{
    // ReProcess is not counted as previewing.
    const S requested = GetRequestedState();
    return requested == S::Preview || requested == S::Prepare || requested == S::Finish;
}

bool CSystemState::IsCalibrating()
{
    Lock lock(m_mutex);
    if (m_runMode != CALIB)
        return false;
    // Starting and stopping the hardware count here, unlike in IsMeasuring, because a calibration
    // run does both by itself.
    const S requested = GetRequestedState();
    return requested == S::HwStart || requested == S::HWStop || requested == S::Measure || requested == S::Start ||
           requested == S::Stop;
}

bool CSystemState::IsMeasMode() const
{
    return GetRunMode() == MEAS;
}

bool CSystemState::IsEvalMode() const
{
    return GetRunMode() == EVAL;
}

bool CSystemState::IsProcMode() const
{
    return GetRunMode() == PROC;
}

bool CSystemState::IsCalibMode() const
{
    return GetRunMode() == CALIB;
}

void CSystemState::Stamp(Poco::LocalDateTime& stamp, const char* label)
{
    Lock lock(m_mutex);
    // The reference points at one of the members, so it is written under the lock that the getters
    // take to copy it.
    stamp = Now();
    LogNotice(Poco::format("%s Timestamp :%s", std::string(label), Poco::DateTimeFormatter::format(stamp, kStampFormat)));
}

void CSystemState::SetCoreBootingTime()
{
    Stamp(m_coreBootingTime, "CoreBooting");
}

Poco::LocalDateTime CSystemState::GetCoreBootingTime() const
{
    Lock lock(m_mutex);
    return m_coreBootingTime;
}

void CSystemState::SetHwStandByTime()
{
    Stamp(m_hwStandByTime, "HwStandBy");
}

Poco::LocalDateTime CSystemState::GetHwStandByTime() const
{
    Lock lock(m_mutex);
    return m_hwStandByTime;
}

void CSystemState::SetHwStartingTime()
{
    Stamp(m_hwStartingTime, "HwStarting");
}

Poco::LocalDateTime CSystemState::GetHwStartingTime() const
{
    Lock lock(m_mutex);
    return m_hwStartingTime;
}

void CSystemState::SetHwStoppingTime()
{
    Stamp(m_hwStoppingTime, "HwStopping");
}

Poco::LocalDateTime CSystemState::GetHwStoppingTime() const
{
    Lock lock(m_mutex);
    return m_hwStoppingTime;
}

void CSystemState::SetHwUpTime()
{
    Stamp(m_hwUpTime, "HwUp");
}

Poco::LocalDateTime CSystemState::GetHwUpTime() const
{
    Lock lock(m_mutex);
    return m_hwUpTime;
}

void CSystemState::SetStartTime()
{
    Stamp(m_startTime, "Start");
}

void CSystemState::SetManualStartTimestamp(const std::string& text)
{
    // An accepted request for Start stamps the start time anew, so a manual stamp survives only
    // when it is set after that request.
    Lock lock(m_mutex);
    if (text.empty()) {
        SetStartTime();
    } else {
        // The parser reads leniently (garbage would become 2000-01-01); only twelve digits are a stamp.
        if (text.size() != 12 || text.find_first_not_of("0123456789") != std::string::npos)
            throw Poco::SyntaxException("SystemState::SetManualStartTimestamp - invalid time stamp", text);
        // The parser demands this argument; the format has no zone field, so the value is not
        // used.
        int timeZoneDifferential = 0;
        const Poco::DateTime parsed = Poco::DateTimeParser::parse(kManualStampFormat, text, timeZoneDifferential);
        // Built field by field so that the digits are kept as local time. Converting the parsed
        // value directly would treat it as UTC and shift the hour.
        m_startTime = Poco::LocalDateTime(parsed.year(), parsed.month(), parsed.day(), parsed.hour(), parsed.minute(),
                                          parsed.second());
    }
    LogNotice(Poco::format("Manually Start Timestamp :%s", Poco::DateTimeFormatter::format(m_startTime, kStampFormat)));
}

Poco::LocalDateTime CSystemState::GetStartTime() const
{
    Lock lock(m_mutex);
    return m_startTime;
}

void CSystemState::SetStopTime()
{
    Stamp(m_stopTime, "Stop");
}

void CSystemState::SetErrorTime()
{
    Stamp(m_stopTime, "Error");
}

Poco::LocalDateTime CSystemState::GetStopTime() const
{
    Lock lock(m_mutex);
    return m_stopTime;
}

void CSystemState::SetUserResponseTime()
{
    Lock lock(m_mutex);
    m_userResponseTime = Now();
}

Poco::LocalDateTime CSystemState::GetUserResponseTime() const
{
    Lock lock(m_mutex);
    return m_userResponseTime;
}

void CSystemState::SetLogger(Poco::Logger* logger)
{
    // The pointer is stored and never deleted, so the logger has to outlive its use here. Passing
    // null brings back the default logger at the next use.
    Lock lock(m_mutex);
    m_logger = logger;
}

Poco::Logger* CSystemState::GetLogger()
{
    Lock lock(m_mutex);
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return m_logger;
}

bool CSystemState::AllObserversIn(SystemState state) const
{
    Lock lock(m_mutex);
    // Slots without a registered observer are left out, as they would hold up every change. With
    // no observers at all the answer is true.
    for (int i = 0; i < m_observerCount; ++i) {
        if (m_observerStates[static_cast<size_t>(i)] != state)
            return false;
    }
    return true;
}

bool CSystemState::IsChangeAllowed(SystemState state) const
{
    Lock lock(m_mutex);
    // Comes before the other rules so that acknowledging a pending request works in every run
    // mode.
    if (state == m_requested)
        return true;
    // Error states skip the mode, pending and table rules, but they may not step down from a
    // higher current state: with ErrorFatal current, Error is refused, while ErrorFatal is
    // accepted from Error.
    if (IsErrorState(state))
        return static_cast<int32_t>(state) >= static_cast<int32_t>(m_current);
    // Evaluation mode narrows the table and does not replace it: a state in this set must still be
    // reachable from the current one.
    if (m_runMode == EVAL && !Contains(kEvalModeStates, state))
        return false;
    // The one pending change that can be overtaken is a start, so a measurement can be stopped
    // before every observer has followed it.
    if (IsChangePending())
        return m_requested == S::Start && state == S::Stop;
    const int32_t current = static_cast<int32_t>(m_current);
    // The number is checked because it indexes the table directly.
    if (current < 0 || current >= kSystemStateCount)
        return false;
    return Contains(kAllowedRequests[current], state);
}

bool CSystemState::AutoFollowUp(SystemState state, SystemState& followUp) const
{
    // Picks a candidate without requesting it; Change still has the last word. States without a
    // case stay until someone asks for another.
    switch (state) {
    case S::HwStart:
    case S::Stop: followUp = S::Idle; return true;
    case S::HWStop: followUp = S::HwStandBy; return true;
    case S::Start:
    case S::Resume: followUp = S::Measure; return true;
    case S::Prepare: followUp = S::Preview; return true;
    case S::RecalculateStart: followUp = S::Recalculate; return true;
    case S::Finish:
    // With HwStandBy requested last, a preview that finishes returns there; with Idle requested
    // last, it returns to Idle.
    case S::RecalculateStop: followUp = m_returnState; return true;
    case S::Error:
        // An error before the core was ever ready has no state to return to: the core stays in Error
        // until it quits, instead of asking for Init again at every poll.
        followUp = m_returnState;
        return m_returnState != S::Init;
    case S::ErrorWithQuit: followUp = S::Quit; return true;
    default: return false;
    }
}

void CSystemState::AutoAdvance()
{
    Lock lock(m_mutex);
    SystemState followUp = S::Init;
    // Nothing is requested while a change is pending, so a follow-up waits until its predecessor
    // is current.
    if (!IsChangePending() && AutoFollowUp(m_current, followUp))
        Change(followUp);
    // A calibration core starts one measurement each time the hardware comes up and takes the hardware down
    // again once that measurement has stopped (or ended in an error, which also sets the Stop stamp).
    if (m_runMode == CALIB && m_current == S::Idle) {
        // With standby stamped at 10:00 and no stop since, Start is requested. After a stop at
        // 10:20 the hardware goes down, and a new standby stamp at 10:25 lets the next round
        // measure again. Later polls repeat the request, which Change accepts without effect.
        if (m_stopTime > m_hwStandByTime)
            Change(S::HWStop);
        else
            Change(S::Start);
    }
}

void CSystemState::OnChangeRequested(SystemState state)
{
    // These stamps record when a state was asked for, not when the observers reached it.
    switch (state) {
    case S::Init: SetCoreBootingTime(); break;
    case S::HwStart: SetHwStartingTime(); break;
    case S::HWStop: SetHwStoppingTime(); break;
    case S::Start: SetStartTime(); break;
    case S::Stop:
    case S::RecalculateStop: SetStopTime(); break;
    case S::UserResponse: SetUserResponseTime(); break;
    case S::Error:
    case S::ErrorFatal:
    case S::ErrorWithQuit:
        SetErrorTime();
        // Counted per accepted request; repeating an error that is already requested does not get
        // here.
        ++m_errorRequestCount;
        break;
    default: break;
    }
}

void CSystemState::OnChanged(SystemState state)
{
    // These two are stamped on arrival, once all observers are there. Idle renews the HwUp stamp
    // each time it is reached, so also after a measurement has stopped.
    if (state == S::HwStandBy)
        SetHwStandByTime();
    else if (state == S::Idle)
        SetHwUpTime();
}

Poco::LocalDateTime CSystemState::Now() const
{
    // A default-constructed LocalDateTime holds the current local time.
    return Poco::LocalDateTime();
}

void CSystemState::LogNotice(const std::string& text)
{
    // The callers hold the state lock, so a slow log channel also delays the other threads' polls.
    GetLogger()->notice(text);
}
