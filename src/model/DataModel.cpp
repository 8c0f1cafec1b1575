/*
 * Joins the parts of a measurement system behind one object: segments, domains, signals,
 * variables, notifications, calibration, user responses and the system state. Init prepares the
 * variables, the event processor, the limits and the distance; Start then resets the run's names
 * and starts the segments before the distance, and later steps such as Process and Close walk the
 * segments again. State changes and observer registration share one recursive mutex, while folder
 * names and calibrations have mutexes of their own. Much of the rest forwards to the member that
 * holds the data.
 */
#include "DataModel.h"

#include "DataModelMutex.h"
#include "DomainBase.h"
#include "Distance.h"
#include "EventProcessor.h"
#include "Limits.h"
#include "Segment.h"
#include "Signal.h"
#include "UserResponse.h"

#include "core/DataVectorBuffer.h"
#include "core/ErrorBox.h"
#include "core/ZavException.h"
#include "modules/Calibration.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <chrono>
#include <thread>

CDataModel* CurrentDataModel = nullptr;

namespace {

// The six values every model publishes before the subclass adds its own (name, value, units).
const char* const kDefaultVariables[][3] = {
    {"Orientation", "1", ""}, {"Kilometrage", "1", "m"}, {"SingleLine", "1", ""},
    {"StartKm", "0", "m"},    {"SamplingStep", "0", "m"}, {"ResamplingSignal", "", ""},
};

const int kWaitForStatePollMs = 10;

}  // namespace

CDataModel::CDataModel() : Distance(new CDistance())
{
    // Registers this model as the current one; a model constructed later takes the place over.
    CurrentDataModel = this;
    Configuration.SetOwner(this);
    SystemStateMachine.Init(kObserverCapacity);
    ResetMembers();
}

CDataModel::~CDataModel()
{
    delete Limits;
    delete EventProcessor;
    // A model constructed after this one may have registered itself meanwhile, and its entry must
    // stay.
    if (CurrentDataModel == this)
        CurrentDataModel = nullptr;
}

void CDataModel::Reset()
{
    ResetMembers();
}

// Shared by the constructor and Reset. It deletes through Limits and EventProcessor, so both must
// be null or valid before the first call. They are set to null afterwards, which lets a second
// reset or the destructor delete them again without harm. The event buffer pointer is left as it
// is.
void CDataModel::ResetMembers()
{
    SystemName.clear();
    SystemIdentification.clear();
    RootDir.clear();
    BatteryLevel = 0.0;
    BatteryStatus = 0;
    IrcCount = 0;
    // The objects these point to are the model's own: dropping the pointers alone would leak them.
    DeleteCalibration();
    delete Limits;
    Limits = nullptr;
    m_userResponse.Clear();
    delete EventProcessor;
    EventProcessor = nullptr;
    MeasurementMode = 1;
}

void CDataModel::Init()
{
    // Registration of observers and state changes take the same mutex, so neither can run in the
    // middle of Init. It is recursive, so the steps below may take it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(DataModelMutex());
    InitSoftwareVersion();
    InitDefaultVariables();
    InitEventHandling();
    CreateLimits();
    InitDistance();
}

void CDataModel::InitDefaultVariables()
{
    // A second Init finds the variables of the first: it must neither duplicate them nor change values the
    // configuration has published since.
    for (const auto& entry : kDefaultVariables) {
        if (Variables.Find(entry[0]) == nullptr)
            Variables.SetVariable(entry[0], entry[1], entry[2], kVariableRuntime);
    }
}

void CDataModel::InitEventHandling()
{
    // Each Init replaces the processor, so pointers to the earlier one end here. The member is
    // cleared before the new object is made: if that constructor threw, the destructor would
    // otherwise delete the old processor a second time.
    delete EventProcessor;
    EventProcessor = nullptr;
    EventProcessor = new CEventProcessor();
}

void CDataModel::CreateLimits()
{
    // Unlike the event processor, existing limits are emptied in place, so a pointer to them stays
    // valid through a repeated Init.
    if (Limits == nullptr) {
        Limits = new CLimits();
        Limits->Reset();
    }
    Limits->Reset();
}

void CDataModel::StartDistance()
{
    Distance->Start();
}

// Life cycle --------------------------------------------------------------------------------------------

void CDataModel::PublishUserSettings(int32_t kind, bool create)
{
    // The two arrays run in parallel: the value at an index belongs to the name at the same index.
    // A new setting needs an entry in both and a higher loop bound.
    const double values[] = {static_cast<double>(Configuration.Orientation),
                             static_cast<double>(Configuration.Kilometrage),
                             static_cast<double>(Configuration.SingleLine), Configuration.StartKm};
    const char* const names[] = {"Orientation", "Kilometrage", "SingleLine", "StartKm"};
    // With create set, the variables are published with the given kind; otherwise only their
    // values change and kind is not used.
    for (int i = 0; i < 4; ++i) {
        if (create)
            SetVariable(names[i], values[i], "", kind);
        else
            SetVariableValue(names[i], values[i]);
    }
}

void CDataModel::Start()
{
    {
        // A new measurement: its name is chosen afresh, so a folder left by a start in the same second
        // is seen and never shared.
        std::lock_guard<std::mutex> lock(m_nameMutex);
        // All the naming state of the former run is dropped under one lock, so a thread that takes
        // m_nameMutex sees either the old run's names or none, never a mixture.
        m_startName.clear();
        m_startFolderCreated = false;
        m_stampNamesNothing = false;
        m_runCreatedFolder.clear();
        m_runFolderIdentity.reset();
        m_runDataFolderIdentity.reset();
        m_runFolder.reset();
        // A rewrite's folder is the stored one that the replay reached and holds: the stop archives that one.
        if (const std::shared_ptr<const CRunFolder> stored = m_stagedFiles.GetFolder()) {
            // Without a staged folder both identities stay empty, as reset above.
            m_runFolderIdentity = stored->Identity();
            m_runDataFolderIdentity = stored->DataFolderIdentity();
        }
    }
    m_startFailed = false;
    // The configured settings are published before the segments start, so a segment that reads
    // Kilometrage or StartKm while starting finds this run's values.
    PublishUserSettings(kVariableRuntime, false);
    StartProcess();
}

void CDataModel::Stop() { StopProcess(); }
bool CDataModel::Process() { return ProcessSegments(); }
void CDataModel::Pause() { PauseSegments(); }
void CDataModel::Resume() { ResumeSegments(); }
void CDataModel::Rewrite() { RewriteSegments(); }
void CDataModel::Open() { OpenSegments(); }
void CDataModel::Close() { CloseSegments(); }

void CDataModel::StartProcess()
{
    // What the last run left behind is cleared before any segment starts; clearing later could
    // throw away records of the new run.
    m_lostDeviceRecords.Clear();
    m_deviceBacklog.Clear();
    m_cardSamplePositions.Stop();
    ForEachSegment([](CSegment& segment) { segment.Start(); });
    StartDistance();
}

bool CDataModel::IsProcessingBehind()
{
    bool behind = false;
    // Once one segment is behind, the remaining ones are not asked, which is fine for a mere
    // question. ProcessSegments must not be written this way round.
    ForEachSegment([&behind](CSegment& segment) { behind = behind || segment.IsBehind(); });
    return behind;
}

bool CDataModel::ProcessSegments()
{
    bool produced = false;
    // Process stands on the left of the "or" on purpose. With produced first, the first segment
    // that delivers something would keep all later segments from being processed in this pass.
    ForEachSegment([&](CSegment& segment) { produced = segment.Process() || produced; });
    return produced;
}

void CDataModel::PauseSegments() { ForEachSegment([](CSegment& segment) { segment.Pause(); }); }
void CDataModel::ResumeSegments() { ForEachSegment([](CSegment& segment) { segment.Resume(); }); }
void CDataModel::RewriteSegments() { ForEachSegment([](CSegment& segment) { segment.Rewrite(); }); }

void CDataModel::OpenSegments()
{
    ForEachSegment([](CSegment& segment) { segment.Open(); });
    // An opened measurement begins at distance 0, set only after the segments have opened.
    SetDistance(0.0);
}

void CDataModel::CloseSegments()
{
    // The segments close first, while the event buffer still holds its events; ResetRunData
    // empties it right after.
    ForEachSegment([](CSegment& segment) { segment.Close(); });
    ResetRunData();
    SetMeasurementDir("");
    // The start stamp is the closed measurement's now: it names no folder (not the free name that the next run
    // would take) until a start stamps anew.
    LetStampNameNothing();
}

void CDataModel::ReProcess(const std::string& name, int32_t first, int32_t second, CReProcessRequest* request)
{
    // The first configuration with a matching name is taken. The running selection is reset only
    // once a match is found, so an unknown name raises the exception and leaves the earlier
    // selection as it was.
    for (int i = 0; i < ReProcessConfigs.count; ++i) {
        CReProcessConfig* config = ReProcessConfigs.items[i];
        if (config != nullptr && config->GetName() == name) {
            ReProcessSet.Reset();
            ReProcessSet.Select(config, first, second, request);
            return;
        }
    }
    throw ZavModelException(Poco::format("DataModel::ReProcess - Name='%s' - invalid name!", name), 1);
}

bool CDataModel::IsReProcessBusy() const { return ReProcessSet.IsBusy(); }
std::string CDataModel::GetReProcessName() const { return ReProcessSet.GetName(); }
int32_t CDataModel::GetReProcessType() const { return ReProcessSet.GetType(); }
std::string CDataModel::GetReProcessMessage() const { return ReProcessSet.GetMessage(); }
double CDataModel::GetReProcessProgress() const { return ReProcessSet.GetProgress(); }

void CDataModel::PublishDomainVariables()
{
    bool anySegment = false;
    // Looks only for whether a segment is visited at all. Without one, no domain variables are
    // published.
    ForEachSegment([&](CSegment&) { anySegment = true; });
    if (!anySegment)
        return;
    for (int i = 0; i < Domains.count; ++i) {
        CDomainBase* domain = Domains.items[i];
        if (domain == nullptr || !domain->IsResampled())
            continue;
        const std::string name = domain->GetName();
        // The domain name becomes the prefix: a resampled domain called "Track" publishes
        // TrackSamplingStep, TrackResamplingSignal and TrackResamplingGroup, the last holding
        // "Track" itself. Domains that are not resampled publish nothing.
        SetVariable(Poco::format("%sSamplingStep", name), domain->GetSamplingStep(), "", kVariableRuntime);
        SetVariable(Poco::format("%sResamplingSignal", name), domain->GetResamplingSignal(), "", kVariableRuntime);
        SetVariable(Poco::format("%sResamplingGroup", name), name, "", kVariableRuntime);
    }
}

bool CDataModel::ApplyConfiguration()
{
    // With a measurement directory set, the start time is taken from the configuration's Date;
    // without one this call leaves the start time alone.
    if (!MeasurementDirOf().empty())
        SystemStateMachine.SetManualStartTimestamp(Configuration.Date);
    Poco::Logger::get("ZavLogger").setLevel(Configuration.DebugMeas);
    Poco::Logger::get("BrxLogger").setLevel(Configuration.DebugBRX);
    Poco::Logger::get("TqsLogger").setLevel(Configuration.DebugTQS);
    // Publishes the four user settings with the segment kind and the values just configured. Start
    // later updates only the values.
    PublishUserSettings(kVariableSegment, true);
    PublishDomainVariables();
    InitLimits();
    return true;
}

// Calibration and user responses -----------------------------------------------------------------------

bool CDataModel::CreateCalibration(const std::string& segmentName)
{
    // The calibration is built and initialised outside the lock, so readers are not held up by
    // Init. It replaces the old one even when Init reports failure; the return value is the only
    // sign of that.
    auto created = std::make_shared<CCalibration>();
    const bool initialised = created->Init(this, segmentName, "", "", "");
    std::lock_guard<std::mutex> lock(m_calibrationMutex);
    Calibration = std::move(created);
    return initialised;
}

// The raw pointer keeps nothing alive: it ends with the next CreateCalibration, DeleteCalibration
// or Reset. Code that may run beside those should hold the result of ShareCalibration instead.
CCalibration* CDataModel::GetCalibration() const { return ShareCalibration().get(); }

std::shared_ptr<CCalibration> CDataModel::ShareCalibration() const
{
    std::lock_guard<std::mutex> lock(m_calibrationMutex);
    return Calibration;
}

void CDataModel::DeleteCalibration()
{
    std::lock_guard<std::mutex> lock(m_calibrationMutex);
    Calibration.reset();
}

std::string CDataModel::GetCalibrationSegment() const
{
    // One shared copy serves both the null check and the read, so a calibration deleted in between
    // by another thread stays alive until the name has been read.
    const std::shared_ptr<CCalibration> calibration = ShareCalibration();
    return calibration != nullptr ? calibration->GetSegmentName() : "";
}

std::string CDataModel::GetCalibrationName() const
{
    const std::shared_ptr<CCalibration> calibration = ShareCalibration();
    return calibration != nullptr ? calibration->GetCalibrationName() : "";
}

void CDataModel::PublishSegmentCalibrations()
{
    // The new list is filled aside and exchanged under the lock in one step. A reader that already
    // shares the former list goes on reading it complete and unchanged.
    auto published = std::make_shared<CSegmentCalibrations>();
    // A negative count cast to size_t would become an enormous reservation, hence the lower bound
    // of 0.
    published->reserve(static_cast<std::size_t>(std::max(0, Segments.count)));
    for (int i = 0; i < Segments.count; ++i) {
        const CSegment* segment = Segments.items[i];
        if (segment == nullptr)
            continue;
        // Empty name, date and note: the calibration takes the segment's used calibration entry.
        CCalibration calibration;
        calibration.Init(this, segment->GetName(), "", "", "");
        published->push_back(calibration.GetDescription());
    }
    std::lock_guard<std::mutex> lock(m_segmentCalibrationsMutex);
    m_segmentCalibrations = std::move(published);
}

std::shared_ptr<const CSegmentCalibrations> CDataModel::ShareSegmentCalibrations() const
{
    std::lock_guard<std::mutex> lock(m_segmentCalibrationsMutex);
    return m_segmentCalibrations;
}

bool CDataModel::SetUserResponse(CUserResponse* request)
{
    // The unique_ptr is there only so that Post can take the object out of it. If it did, posted
    // is empty and the release below does nothing; if not, the release keeps the caller's object
    // from being deleted here.
    std::unique_ptr<CUserResponse> posted(request);
    const bool accepted = m_userResponse.Post(posted);
    // A refused request stays the caller's.
    posted.release();
    return accepted;
}

bool CDataModel::HasUserResponse() const { return m_userResponse.IsWaiting(); }
std::string CDataModel::GetUserResponseName() const { return m_userResponse.GetName(); }
std::string CDataModel::GetUserResponseText() const { return m_userResponse.GetRequestText(); }

std::unique_ptr<CUserResponse> CDataModel::TakeUserResponse(bool& answeredAlready)
{
    // The response leaves the model: whoever takes it owns it and destroys it.
    return m_userResponse.Take(answeredAlready);
}

void CDataModel::DeleteUserResponse()
{
    m_userResponse.Clear();
}

// Stored measurements -----------------------------------------------------------------------------------

void CDataModel::LoadDomain(int domainIndex, int recordIndex) { LoadDomainImpl(domainIndex, recordIndex); }
int CDataModel::GetDomainRecordCount(int domainIndex) { return GetDomainRecordCountImpl(domainIndex); }

void CDataModel::LoadDomainSignal(int domainIndex, int recordIndex, int handlerIndex)
{
    // An index for which there is no domain is ignored without an error, here and in
    // LoadDomainImpl.
    if (CDomainBase* domain = Domains.GetAt(domainIndex))
        domain->LoadSignal(recordIndex, handlerIndex);
}

void CDataModel::LoadDomainImpl(int domainIndex, int recordIndex)
{
    if (CDomainBase* domain = Domains.GetAt(domainIndex))
        domain->Load(recordIndex);
}

int CDataModel::GetDomainRecordCountImpl(int domainIndex)
{
    CDomainBase* domain = Domains.GetAt(domainIndex);
    // The -1 means that there is no such domain, which differs from a domain with 0 records.
    return domain != nullptr ? domain->GetRecordCount() : -1;
}

// System state ------------------------------------------------------------------------------------------

int CDataModel::RegisterStateObserver(const std::string& name)
{
    // The same mutex as in ChangeState, so no observer joins while a change is being requested.
    std::lock_guard<std::recursive_mutex> lock(DataModelMutex());
    return SystemStateMachine.Register(name);
}

bool CDataModel::SetObserverState(int index, SystemState state)
{
    return SystemStateMachine.SetObserverState(index, state);
}

// Requests the change and hands the state machine a callback that notes the card sample on
// acceptance. A refused request returns false.
bool CDataModel::ChangeState(SystemState state)
{
    std::lock_guard<std::recursive_mutex> lock(DataModelMutex());
    return SystemStateMachine.ChangeNoting(state, [&] { NoteCommandSample(state); });
}

void CDataModel::NoteCommandSample(SystemState state)
{
    // The command takes effect where the trolley was when it was accepted, whenever the data thread takes it: its
    // sample is noted before the new state is visible to any thread.
    if (!CCommandSamples::HasASample(state))
        return;
    // The sample goes into m_commandSamples and also into the log, where a command can be matched
    // with the data it applies to.
    const int sample = m_cardSamplePositions.NoteCommand(state, m_commandSamples);
    GetLogger().notice(
        Poco::format("DataModel::ChangeState - %s accepted at card sample %d", SystemStateToText(state), sample));
}

void CDataModel::BeginRunOfTheCard(const CDataVectorBuffer* card)
{
    // The samples of the former run's commands are cleared before positions are counted for the
    // new card. The other way round, a command noted just after BeginRun would be wiped out again.
    m_commandSamples.Clear();
    m_cardSamplePositions.BeginRun(card);
}

bool CDataModel::ChangeStateCarrying(SystemState state, const std::function<void()>& applyOnAccept)
{
    std::lock_guard<std::recursive_mutex> lock(DataModelMutex());
    // The caller's data is applied first and the sample noted second, both inside the accepted
    // change. Since the model's mutex is recursive, applyOnAccept may itself call methods that
    // take it, but it should be short, as other state changes wait meanwhile.
    return SystemStateMachine.ChangeCarrying(state, [&] {
        applyOnAccept();
        NoteCommandSample(state);
    });
}

SystemState CDataModel::GetObserverState(const std::string& name) const
{
    return SystemStateMachine.GetObserverState(name);
}

SystemState CDataModel::GetObserverStateByIndex(int index) const
{
    return SystemStateMachine.GetObserverStateByIndex(index);
}

// Not a plain getter: asking for the state can complete a pending change, so polling it, as
// WaitForRequestedState does, helps the change along.
SystemState CDataModel::GetState() { return SystemStateMachine.Changed(); }
SystemState CDataModel::GetRequestedState() { return SystemStateMachine.GetRequestedState(); }

bool CDataModel::IsObserverInState(const std::string& name, SystemState state) const
{
    return GetObserverState(name) == state;
}

bool CDataModel::IsObserverInStateByIndex(int index, SystemState state) const
{
    return GetObserverStateByIndex(index) == state;
}

bool CDataModel::IsState(SystemState state) { return GetState() == state; }

bool CDataModel::IsReadingStoredMeasurement()
{
    // The current state first: its read completes a change that every thread took.
    const SystemState current = GetState();
    const SystemState requested = GetRequestedState();
    // True only between request and arrival: with Preview requested and the current state still
    // another one, the read is under way; once both are Preview it is over.
    return current != requested && (requested == SystemState::Preview || requested == SystemState::RecalculateStart);
}

void CDataModel::RequestQuitLeavingStoredRead(const std::string& who)
{
    // Chooses only the wording of the log entry. The configuration is named when no stored
    // measurement is being read but cfg_zav.xml is; in every other case the measurement's path is
    // named.
    if (!IsReadingStoredMeasurement() && IsLoadingCfgZav())
        GetLogger().warning(Poco::format("%s - cfg_zav.xml is still being read after %d s (the return to live work "
                                         "loads it again): the core quits without waiting for the read, which "
                                         "changes no file",
                                         who, kQuitWaitForStoredReadMs / 1000));
    else
        GetLogger().warning(Poco::format("%s - the stored measurement %s is still being read after %d s (an open "
                                         "or a re-evaluation's start): the core quits without waiting for the "
                                         "read, which changes no stored file",
                                         who, GetMeasurementPath(), kQuitWaitForStoredReadMs / 1000));
    // Set before the waiters are woken, so that a thread woken by the next call already finds the
    // flag. WaitForRequestedState checks it as well and gives up.
    m_quitLeavingStoredRead = true;
    WakeStateWaiters();
}

// Counts only errors requested after this call. A caller that requests the change itself should
// read GetErrorRequestCount before the request and use WaitForRequestedState, or an error raised
// between request and wait goes unnoticed.
bool CDataModel::WaitForState(SystemState state, int timeoutMs)
{
    return WaitForRequestedState(state, timeoutMs, GetErrorRequestCount());
}

// Returns true as soon as the state is reached, at once if it already is, and even when that state
// is Error or Quit, because the loop condition is tested before the reasons to give up. It returns
// false on an error, on quitting or on timeout.
bool CDataModel::WaitForRequestedState(SystemState state, int timeoutMs, uint64_t errorsBefore)
{
    // A steady clock, so that setting the system time neither shortens nor lengthens the wait.
    const auto start = std::chrono::steady_clock::now();
    // A failed change can pass through Error and back between two polls: the count of error requests tells.
    for (SystemState current = GetState(); current != state; current = GetState()) {
        // Quit ends every wait: a GUI connection waiting here would hold the core's end.
        if (current == SystemState::Error || current == SystemState::ErrorFatal || current == SystemState::Quit ||
            IsQuitLeavingStoredReadRequested())
            return false;
        if (GetErrorRequestCount() != errorsBefore)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitForStatePollMs));
        // A timeout of 0 or less waits without limit. The time is checked after each sleep, so it
        // is rounded up to whole polls: with 25 ms the wait ends after the third sleep, at about
        // 30 ms.
        if (timeoutMs > 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return false;
    }
    return true;
}

bool CDataModel::SetMeasurementMode(int32_t mode)
{
    MeasurementMode = mode;
    return true;
}

int32_t CDataModel::GetMeasurementMode() const { return MeasurementMode; }

// The text is the reason for a refusal; the empty answer given here accepts every mode.
std::string CDataModel::WhyMeasurementModeCannotStart(int32_t) { return ""; }

void CDataModel::SetRunMode(RunMode mode) { SystemStateMachine.SetRunMode(mode); }
RunMode CDataModel::GetRunMode() const { return SystemStateMachine.GetRunMode(); }
bool CDataModel::IsReturnState() { return SystemStateMachine.IsReturnState(); }
SystemState CDataModel::GetReturnState() const { return SystemStateMachine.GetReturnState(); }
uint64_t CDataModel::GetErrorRequestCount() const { return SystemStateMachine.GetErrorRequestCount(); }
bool CDataModel::IsIdle() { return SystemStateMachine.IsIdle(); }
bool CDataModel::IsMeasuring() { return SystemStateMachine.IsMeasuring(); }
bool CDataModel::IsRecalculating() { return SystemStateMachine.IsRecalculating(); }
bool CDataModel::IsPreviewing() { return SystemStateMachine.IsPreviewing(); }
bool CDataModel::IsCalibrating() { return SystemStateMachine.IsCalibrating(); }

Poco::LocalDateTime CDataModel::GetCoreBootingTime() const { return SystemStateMachine.GetCoreBootingTime(); }
Poco::LocalDateTime CDataModel::GetHwStandByTime() const { return SystemStateMachine.GetHwStandByTime(); }
Poco::LocalDateTime CDataModel::GetHwStartingTime() const { return SystemStateMachine.GetHwStartingTime(); }
Poco::LocalDateTime CDataModel::GetHwStoppingTime() const { return SystemStateMachine.GetHwStoppingTime(); }
Poco::LocalDateTime CDataModel::GetHwUpTime() const { return SystemStateMachine.GetHwUpTime(); }
Poco::LocalDateTime CDataModel::GetIdleTime() const { return SystemStateMachine.GetHwUpTime(); }
Poco::LocalDateTime CDataModel::GetStartTime() const { return SystemStateMachine.GetStartTime(); }
Poco::LocalDateTime CDataModel::GetStopTime() const { return SystemStateMachine.GetStopTime(); }
Poco::LocalDateTime CDataModel::GetUserResponseTime() const { return SystemStateMachine.GetUserResponseTime(); }

// Distance ----------------------------------------------------------------------------------------------

void CDataModel::SetDistance(double distance) { Distance->SetDistance(distance); }
double CDataModel::GetDistance() const { return Distance->GetDistance(); }
double CDataModel::GetKilometrage() const { return Distance->GetKilometrage(); }
void CDataModel::SetDistanceSample(int index, double value) { Distance->SetSample(index, value); }
int CDataModel::GetDistanceSampleIndex() const { return Distance->GetSampleIndex(); }
double CDataModel::GetDistanceSampleValue() const { return Distance->GetSampleValue(); }
double CDataModel::GetKmAtSample() const { return Distance->GetKmAtSample(); }

// Simple values -----------------------------------------------------------------------------------------

void CDataModel::SetBatteryStatus(int32_t status, double level)
{
    BatteryStatus = status;
    BatteryLevel = level;
}

int32_t CDataModel::GetBatteryStatus() const { return BatteryStatus; }
double CDataModel::GetBatteryLevel() const { return BatteryLevel; }

int64_t CDataModel::SetIrcCount(int64_t count)
{
    IrcCount = count;
    return count;
}

int64_t CDataModel::GetIrcCount() const { return IrcCount; }

// The logger is only borrowed. Passing null brings back the default, which GetLogger looks up at
// its next use.
void CDataModel::SetLogger(Poco::Logger* logger) { Logger = logger; }

Poco::Logger& CDataModel::GetLogger()
{
    if (Logger == nullptr)
        Logger = &Poco::Logger::get("ZavLogger");
    return *Logger;
}

void CDataModel::LogException(const std::string& text, const Poco::Exception& exception)
{
    GetLogger().notice(FormatPocoExceptionBox(exception, text));
}

// Logs a failed stop and tells the operator about it. The failure must hold an exception, since
// rethrowing a null exception_ptr is undefined.
void CDataModel::TellStopFailure(const std::string& place, const std::exception_ptr& failure)
{
    try {
        // Rethrowing is how the stored exception gets its type back. The Poco handler has to stay
        // ahead of the std::exception one, because Poco::Exception derives from it and would
        // otherwise lose its nested details.
        std::rethrow_exception(failure);
    } catch (const Poco::Exception& e) {
        LogException(place, e);
        AddExceptionNotification(kStopErrorText, kNotificationError, "", e);
    } catch (const std::exception& e) {
        GetLogger().notice(FormatExceptionBox(place, e.what()));
        AddNotification(kStopErrorText, kNotificationError, "", e.what());
    } catch (...) {
        GetLogger().notice(FormatExceptionBox(place, "unknown exception"));
        AddNotification(kStopErrorText, kNotificationError, "", "");
    }
}

// The buffer stays the property of whoever sets it: the model resets it but does not delete it, so
// it must outlive its use here or be replaced with null.
void CDataModel::SetEventBuffer(CDataVectorBuffer* buffer) { EventBuffer = buffer; }
CDataVectorBuffer* CDataModel::GetEventBuffer() const { return EventBuffer; }

// Notifications -----------------------------------------------------------------------------------------

std::string CDataModel::MessageForNotification(const Poco::Exception& exception)
{
    // Goes inwards through the nested exceptions and stops at the first with code 1, or at the
    // innermost. For codes 0, 1, 0 from the outside in, the middle message is shown; for 0, 0 the
    // inner one.
    const Poco::Exception* shown = &exception;
    while (shown->nested() != nullptr && shown->code() != 1)
        shown = shown->nested();
    return shown->message();
}

void CDataModel::AddExceptionNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                          const std::string& detail, const Poco::Exception& exception)
{
    AddNotification(text, type, time, detail, MessageForNotification(exception));
}

void CDataModel::AddExceptionNotification(const std::string& text, int32_t type, const std::string& detail,
                                          const Poco::Exception& exception)
{
    // A default Poco::DateTime is the current time in UTC, so a notification without a time is
    // stamped with the moment of this call.
    AddExceptionNotification(text, type, Poco::DateTime(), detail, exception);
}

void CDataModel::AddNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                 const std::string& detail, const std::string& technicalDetail)
{
    PushNotification(new CZAVNotification(text, type, time, detail, technicalDetail));
}

void CDataModel::AddNotification(const std::string& text, int32_t type, const std::string& detail,
                                 const std::string& technicalDetail)
{
    AddNotification(text, type, Poco::DateTime(), detail, technicalDetail);
}

void CDataModel::PushNotification(CZAVNotification* notification) { Notifications.Push(notification); }
// The AutoPtr shares ownership, so the notification stays valid for the caller even if the queue
// is cleared meanwhile.
Poco::AutoPtr<CZAVNotification> CDataModel::GetNotification(int index) const { return Notifications.Get(index); }
int CDataModel::FindLastExceptionNotification() const { return Notifications.FindLastOfType4(); }
int CDataModel::GetNotificationCount() const { return Notifications.Size(); }
void CDataModel::ClearNotifications() { Notifications.ClearAll(); }
// A reader is opened first, its number is passed to ReadNotifications for what is new to that
// reader, and it is closed at the end.
int CDataModel::OpenNotificationReader() { return Notifications.OpenReader(); }
CZAVNotificationQueue::Notifications CDataModel::ReadNotifications(int reader) { return Notifications.ReadNew(reader); }
void CDataModel::CloseNotificationReader(int reader) { Notifications.CloseReader(reader); }

void CDataModel::ResetEventBuffer()
{
    // No buffer may be set yet, for instance when a model is closed before its event buffer has
    // been assigned.
    if (EventBuffer != nullptr)
        EventBuffer->Reset();
}

void CDataModel::ResetRunData()
{
    // The notifications stay until the next run starts: the operator must still learn why this one ended.
    ResetEventBuffer();
}

// Constants and variables -------------------------------------------------------------------------------

void CDataModel::SetConstant(const std::string& name, double value, const std::string& units, int32_t kind)
{
    Variables.SetConstant(name, value, units, kind);
}

void CDataModel::SetConstant(const std::string& name, const std::string& value, const std::string& units, int32_t kind)
{
    Variables.SetConstant(name, value, units, kind);
}

void CDataModel::SetVariable(const std::string& name, double value, const std::string& units, int32_t kind)
{
    // Unlike SetVariableValue, this carries a kind as well, and the units replace what the
    // variable had. The text and number overloads go to the matching ones of Variables.
    Variables.SetVariable(name, value, units, kind);
}

void CDataModel::SetVariable(const std::string& name, const std::string& value, const std::string& units, int32_t kind)
{
    Variables.SetVariable(name, value, units, kind);
}

void CDataModel::SetVariableValue(const std::string& name, double value, const std::string& units)
{
    Variables.SetVariableValue(name, value, units);
}

void CDataModel::SetVariableValue(const std::string& name, double value)
{
    Variables.SetVariableValue(name, value);
}

void CDataModel::SetVariableValue(const std::string& name, const std::string& value, const std::string& units)
{
    Variables.SetVariableValue(name, value, units);
}

void CDataModel::SetVariableValue(const std::string& name, const std::string& value)
{
    Variables.SetVariableValue(name, value);
}

std::string CDataModel::GetVariableText(const std::string& name) { return Variables.GetVariableText(name); }

std::string CDataModel::GetVariableText(const std::string& name, const std::string& defaultValue)
{
    return Variables.GetVariableText(name, defaultValue);
}

double CDataModel::GetVariableDouble(const std::string& name) { return Variables.GetVariableDouble(name); }

double CDataModel::GetVariableDouble(const std::string& name, double defaultValue)
{
    return Variables.GetVariableDouble(name, defaultValue);
}

// The enumerator is only a shorthand for a variable name, so it reads the same variable that
// SetVariable writes under that name. The overload below passes on a default value too.
double CDataModel::GetNumericValue(NumericValue value) { return GetVariableDouble(NumericValueName(value)); }

double CDataModel::GetNumericValue(NumericValue value, double defaultValue)
{
    return GetVariableDouble(NumericValueName(value), defaultValue);
}

void CDataModel::ResetSignalFlags()
{
    // Marks every signal as unconfigured, passing over empty places in the list; the signals
    // themselves stay.
    for (int i = 0; i < Signals.count; ++i)
        if (Signals.items[i] != nullptr)
            Signals.items[i]->SetUnconfigured(true);
}
