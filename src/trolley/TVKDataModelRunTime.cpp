// The trolley model at run time: the life-cycle steps the data thread calls as the system state changes,
// the mode switch behind them (reload cfg_zav.xml or a stored header.xml, give the domain "TVK" its live
// resampler or its measure loader), the step after every configuration load, the event handling (the
// point-measurement requests have a file of their own) and the manual domain step.

#include "TVKDataModel.h"

#include "EventStorageRoom.h"
#include "TVKChainBuilder.h"
#include "TVKEventParserXML.h"

#include "datafiles/StagedFileSet.h"
#include "datafiles/StoredFolderView.h"
#include "model/DataEvent.h"
#include "model/Device.h"
#include "model/DomainBase.h"
#include "model/EventFactory.h"
#include "model/Segment.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "model/Variable.h"
#include "processing/Domain.h"
#include "processing/DomainSavers.h"
#include "processing/resamplers/TVKCntResampler.h"
#include "storage/Saver.h"
#include "storage/StoredFileNames.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/FirstFailure.h"
#include "core/SystemStateCode.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <utility>

namespace {

const char* const kMainSegmentName = "TVK";
const char* const kMainDomainName = "TVK";
const int kEventParserCapacity = 2;

// Runs one life-cycle step; a model failure inside it comes out naming the step.
template <typename Step>
void RunLifeCycleStep(const char* stepName, Step step)
{
    try {
        step();
    } catch (const ZavModelException& e) {
        throw ZavModelException(Poco::format("TVKDataModel - %s - error during initialization", std::string(stepName)),
                                e);
    }
}

// An event is stored in events.xml as the text it writes for itself and read back by the same parser when
// the measurement is opened or replayed: an event that file cannot carry, or that its reader would refuse,
// is refused while the GUI can still be told. Returns the text events.xml would hold.
std::string RequireStorableEvent(const CDataEvent& event, CEventFactory& factory)
{
    std::string written = event.WriteXml();
    if (!TextFormat::IsXmlStorable(written))
        throw ZavRuntimeException(
            "TVKDataModel::InsertEventXML - the event holds a control character or a text that is not valid UTF-8");
    CDataEvent readBack;
    try {
        if (factory.Parse(&readBack, written))
            return written;
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException("TVKDataModel::InsertEventXML - the event would not read back from events.xml", e);
    }
    throw ZavRuntimeException("TVKDataModel::InsertEventXML - the event would not read back from events.xml");
}

// The room an event's record keeps for its place at the least: what placing adds under the distance
// domain's names (at most 81 bytes) and a margin, so that the longest event a GUI may send stays the same.
const int kLeastPlacementBytes = 128;

}  // namespace

// Life cycle --------------------------------------------------------------------------------------------

void CTVKDataModel::Start()
{
    RunLifeCycleStep("Start", [this] {
        // Before the run takes a mark: the card empties its ring for the run only once the run measures.
        BeginRunOfTheCard(CardRing());
        if (!IsMeasuring() && IsRecalculating())
            ChangeMode(SystemState::Recalculate);
        const bool measuring = IsMeasuring();
        if (measuring)
            StartRunDistance();
        // A re-evaluation replays another run's card samples: a point measurement waits on for a measurement.
        ForEachPointMeasurementCounter(
            [measuring](CDomain&, CTVKCntResampler& counter) { counter.SetTakesRequests(measuring); });
        CDataModel::Start();
        if (IsMeasuring())
            SaveMeasurementNotes("");  // a new measurement starts with empty notes
    });
}

void CTVKDataModel::StartRunDistance()
{
    // Taken with the insertion lock: an event is accepted either before, and stands at the run's start
    // now, or after, and reads the run's own distance.
    std::lock_guard<std::mutex> lock(m_insertMutex);
    // Until its first step the run stands at its start: the distance of the run before is not its own.
    SetDistance(0.0);
    if (m_guiEventBuffer == nullptr)
        return;
    m_runTakesEvents = true;
    TakeWaitingPointMeasurement();
    // The events accepted while no run was going waited for this one: they stand at the start of it.
    m_waitingEvents.MoveInto(*m_guiEventBuffer);
}

bool CTVKDataModel::StopTakingEvents()
{
    // An event the run took is in the GUI event buffer, which the stop stores; one accepted after this (as one
    // accepted since the stop was) waits for the next run, whatever the stop then empties.
    std::lock_guard<std::mutex> lock(m_insertMutex);
    const bool took = std::exchange(m_runTakesEvents, false);
    EndPointMeasurementOfTheRun(took);
    return took;
}

bool CTVKDataModel::RunTakesEventsNow()
{
    // The GUI is answered once the stop is accepted, and the data thread takes it only after the step it is
    // making: what a GUI sends after that answer belongs to the next run, whatever step the data thread is on.
    const SystemState requested = GetRequestedState();
    return m_runTakesEvents && requested != SystemState::Stop && !IsErrorState(requested);
}

bool CTVKDataModel::MainDomainHoldsNoStep()
{
    CDomainBase* mainDomain = FindMainDomain();
    const CDataVectorBuffer* steps = mainDomain != nullptr ? mainDomain->GetDataBuffer() : nullptr;
    return steps != nullptr && steps->GetLast() < 0;
}

void CTVKDataModel::Stop()
{
    RunLifeCycleStep("Stop", [this] {
        m_stoppedRunTookEvents = StopTakingEvents();
        // A point measurement that cannot be completed keeps no part of the run from closing its files.
        CFirstFailure failure([this](const std::exception_ptr& later) { TellStopFailure("TVKDataModel::Stop", later); });
        failure.Run([this] { CompleteRequestedPointMeasurements(); });
        failure.Run([this] { StopProcess(); });
        failure.RaiseIfAny();
        SetVariable("EventFile", std::string(), "", kVariableRuntime);
        SetVariable("GPSQuality", std::string("0"), "", kVariableRuntime);
        SetVariable("LastMeasurementPath", GetMeasurementPath(), "", kVariableRuntime);
        ResetManualDomainStep();
    });
}

void CTVKDataModel::SetIdle()
{
    ChangeMode(SystemState::Idle);
}

void CTVKDataModel::Open()
{
    RunLifeCycleStep("Open", [this] {
        ChangeMode(SystemState::Preview);
        OpenSegments();
        LoadMeasurementNotes();
    });
}

void CTVKDataModel::Close()
{
    RunLifeCycleStep("Close", [this] {
        CloseSegments();
        // Nothing of the measurement is read any longer: its folder is let go, so that its disk may go.
        LetGoOfStoredFolder();
    });
}

void CTVKDataModel::ChangeMode(SystemState)
{
    const bool measuring = GetRunMode() == MEAS;
    if ((measuring && IsIdle()) || (!measuring && IsReturnState())) {
        BackToLiveWork();
    } else if (IsRecalculating()) {
        LoadStoredHeader();
        SetSoftwareVersion(&Configuration.ProcSW);
        // A recalculation rewrites the signal files and the events, never the raw channel files.
        GiveMainDomainResampler(m_measureLoader, false);
    } else if (IsPreviewing()) {
        LoadStoredHeader();
        SetSoftwareVersion(&Configuration.ProcSW);
    }
}

void CTVKDataModel::BackToLiveWork()
{
    GetLogger().debug("TVKDataModel::ChangeMode - LoadCfgZav");
    try {
        LoadCfgZav();
    } catch (const Poco::Exception& e) {
        throw ZavLogicException("TVKDataModel - ChangeMode - Cannot load cfg_zav.xml", e);
    }
    SetSoftwareVersion(&Configuration.MeasSW);
    // A measurement made from now on was processed by nobody else: its header carries no ProcSW entry.
    Configuration.ProcSW.Reset();
    GiveMainDomainResampler(m_liveResampler, true);
    // The next measurement takes a new folder named after its start.
    SetMeasurementDir("");
}

void CTVKDataModel::LoadStoredHeader()
{
    const std::string folder = GetMeasurementPath();
    try {
        // The folder is reached once: settling it, and the rewrite of a replay, act through the folder held
        // open, whatever its path leads to later.
        const std::shared_ptr<const CRunFolder> stored = ReachStoredFolder(folder);
        // A run killed while it replaced the stored files left a set that is completed (or staged files that
        // are removed) before anything of the folder is read; the loaders read the folder through the view.
        // Its files are read through the folder held too, never by their paths.
        SetStoredReadChanges("the read was in the settle of the folder, which changes stored files only to "
                             "complete or undo an interrupted replacement of them, each as one set (the log tells "
                             "what it did; the next open settles the rest)");
        CStoredFolderView view = CStagedFileSet::Settle(*stored, StoredFileNames::IsStoredFileName, GetLogger());
        view.ReadThrough(stored);
        SetStoredFolderView(view);
        TellSettle(view);
        if (!view.IsSettled())
            TakeUnsettledFolder(view, folder);
        LoadStoredHeaderXml(view.PathToRead(folder, "header.xml"),
                            [&] { return view.ReadWhole(folder, "header.xml"); });
        if (IsRecalculating())
            GetStagedFiles().Hold(stored);
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException("TVKDataModel - ChangeMode - Cannot load header.xml", e);
    }
}

void CTVKDataModel::TellSettle(const CStoredFolderView& view)
{
    if (view.GetSettleDone().empty()) {
        SetStoredReadChanges("the read has changed no stored file");
        return;
    }
    const bool newSet = view.GetSet() == CStoredFolderView::Set::New;
    const std::string done =
        newSet ? "it is completed now, and the measurement opens with its new files"
               : "it is undone now, and the measurement opens with its earlier files, as they were before it";
    SetStoredReadChanges(Poco::format("the settle of the folder has changed stored files: an interrupted replacement of "
                                      "them is %s",
                                      std::string(newSet ? "completed: its new files are in place"
                                                         : "undone: its earlier files are in place")));
    AddNotification("A replacement of this measurement's files was interrupted: " + done + ".", kNotificationWarning,
                    "", "");
}

void CTVKDataModel::TakeUnsettledFolder(const CStoredFolderView& view, const std::string& folder)
{
    const std::string wayOut = view.GetWayOut();
    const std::string reason =
        wayOut.empty() ? view.GetUnsettledReason() : view.GetUnsettledReason() + ". " + wayOut;
    // A rewrite stages its own set beside the stored one: the earlier replacement must be complete first.
    if (IsRecalculating())
        throw ZavRuntimeException(Poco::format("TVKDataModel - %s is not rewritten: an earlier replacement of its "
                                               "files was interrupted and cannot be completed: %s",
                                               folder, reason));
    // The measurement opens with the set of files that is whole, read where it lies; nothing was written.
    const bool newSet = view.GetSet() == CStoredFolderView::Set::New;
    const std::string later =
        wayOut.empty()
            ? std::string("an open where the folder can be written settles it")
            : std::string("no open settles its damaged staged set: the reason tells which files are whose and "
                          "what to do");
    AddNotification(Poco::format("The replacement of this measurement's files was interrupted and cannot be "
                                 "completed now: the measurement opens with its %s files whole, read where they "
                                 "lie, and %s.",
                                 std::string(newSet ? "new" : "earlier"), later),
                    kNotificationWarning, "", reason);
}

CSegment* CTVKDataModel::FindMainSegment()
{
    return FindByName(Segments, kMainSegmentName);
}

CDomainBase* CTVKDataModel::FindMainDomain()
{
    CSegment* segment = FindMainSegment();
    if (segment == nullptr)
        return nullptr;
    return FindByName(segment->GetDomains(), kMainDomainName);
}

void CTVKDataModel::GiveMainDomainResampler(CResampler* resampler, bool saveChannels)
{
    // Without a chain there is no domain "TVK" to hand a resampler to.
    auto* domain = dynamic_cast<CDomain*>(FindMainDomain());
    if (domain == nullptr)
        return;
    domain->SetResampler(resampler);
    if (CSaver* saver = domain->GetSaver())
        saver->SetFlags(saveChannels, true, true);
    // A replay rewrites a stored measurement through every saver (the point measurement's writes header.xml
    // too): their files replace the stored ones only once the replay is complete.
    const bool replaying = resampler != nullptr && resampler == m_measureLoader;
    for (CSaver* saver : DomainSavers(*this))
        saver->SetStaging(replaying);
}

bool CTVKDataModel::ApplyConfiguration()
{
    const bool applied = CDataModel::ApplyConfiguration();
    if (CSegment* segment = FindMainSegment())
        SetVariable("DornVersion", static_cast<double>(segment->GetDornVersion()), "", kVariableRuntime);
    // The configuration never names the "pm" twins: each follows its plain signal, paired by position.
    const int count = m_mainInfo.GetCount();
    for (int i = 0; i < count; ++i) {
        auto* mainHandler = dynamic_cast<CSignalDataHandler*>(m_mainInfo.GetAt(i));
        auto* twinHandler = dynamic_cast<CSignalDataHandler*>(m_pointMeasurementInfo.GetAt(i));
        if (mainHandler == nullptr || twinHandler == nullptr)
            continue;
        CSignal* main = mainHandler->GetSignal();
        CSignal* twin = twinHandler->GetSignal();
        if (main == nullptr || twin == nullptr)
            continue;
        twin->SetAndMask(main->GetAndMask());
        twin->SetAggregation(main->GetAggregation());
    }
    return applied;
}

// Events ------------------------------------------------------------------------------------------------

void CTVKDataModel::InitEventHandling()
{
    delete m_eventFactory;
    m_eventFactory = nullptr;
    m_eventFactory = new CEventFactory();
    m_eventFactory->SetCapacity(kEventParserCapacity);
    m_eventFactory->AddParser(new CTVKEventParserXML());
    ResetEventBuffer();
    ResetGuiEventBuffer();
    ResetFileEventBuffer();
    ResetEvalEventBuffer();
}

bool CTVKDataModel::ParseEvent(const std::string& text, CDataEvent* event)
{
    if (m_eventFactory == nullptr)
        return false;
    try {
        return m_eventFactory->Parse(event, text);
    } catch (const Poco::Exception&) {
        return false;
    }
}

int CTVKDataModel::InsertEventXML(const std::string& xml, CDataVectorBuffer* buffer)
{
    if (m_eventFactory == nullptr)
        throw ZavLogicException("TVKDataModel::InsertEventXML - invalid event factory handler");
    if (buffer == nullptr)
        throw ZavRuntimeException("TVKDataModel::InsertEventXML - cannot add event into queue!");
    std::lock_guard<std::mutex> lock(m_insertMutex);
    const bool forTheRun = RunTakesEventsNow();
    if (buffer == m_guiEventBuffer && !forTheRun)
        return WaitForTheNextRun(xml, *buffer);
    if (buffer == m_guiEventBuffer)
        EventStorageRoom::RequireRoom(*buffer, GetEventBuffer());
    const int index = buffer->Reserve();
    auto* event = dynamic_cast<CDataEvent*>(buffer->Get(index));
    if (event == nullptr) {
        if (index >= 0)
            buffer->Cancel(index);
        throw ZavRuntimeException("TVKDataModel::InsertEventXML - cannot add event into queue!");
    }
    // Once the ring has gone round, the reserved record still holds an older event; the parser writes only
    // the fields it reads, so the record starts from its reset state.
    event->Reset();
    event->SetAbsIndex(index);
    bool isPointMeasurement = false;
    try {
        ReadAcceptedEvent(xml, *event, GetDistance(), forTheRun, isPointMeasurement);
    } catch (...) {
        buffer->Cancel(index);
        throw;
    }
    if (isPointMeasurement)
        return buffer->Cancel(index);
    // The operator's event stands where the trolley was when it was sent, not where the data thread has got to.
    if (buffer == m_guiEventBuffer) {
        event->Content().cardSample = NextCardSample();
        // As a command's: the log tells the sample whose place the event takes.
        GetLogger().notice(Poco::format("TVKDataModel::InsertEventXML - %s \"%s\" accepted at card sample %s",
                                        event->Content().symbol, event->Content().description,
                                        std::to_string(event->Content().cardSample)));
    }
    return buffer->Commit(index);
}

const CDataVectorBuffer* CTVKDataModel::CardRing()
{
    // Every chain reads the card's samples from the card device's ring.
    const CDevice* card = FindByName(Devices, std::string("BRX01"));
    return card != nullptr ? card->GetBuffer(0) : nullptr;
}

int64_t CTVKDataModel::NextCardSample()
{
    const CDataVectorBuffer* ring = CardRing();
    // Its position is kept for the run: the event may be placed long after the distance resampler examined it.
    return ring != nullptr ? static_cast<int64_t>(CardSamplePositions().AskForTheNext(*ring)) : -1;
}

int CTVKDataModel::WaitForTheNextRun(const std::string& xml, const CDataVectorBuffer& buffer)
{
    if (m_waitingEvents.IsFull())
        throw ZavRuntimeException(Poco::format("TVKDataModel::InsertEventXML - cannot add event into queue! %d events "
                                               "wait for the next measurement already",
                                               m_waitingEvents.GetCount()));
    auto event = std::make_unique<CDataEvent>();
    bool isPointMeasurement = false;
    ReadAcceptedEvent(xml, *event, 0.0, false, isPointMeasurement);
    if (!isPointMeasurement)
        m_waitingEvents.Add(std::move(event));
    return buffer.GetLast();
}

int CTVKDataModel::GetWaitingEventCount()
{
    std::lock_guard<std::mutex> lock(m_insertMutex);
    return m_waitingEvents.GetCount();
}

void CTVKDataModel::KeepEventsOfARunWithoutStep()
{
    // The events are placed on the run's steps and stored with them: a run stopped before its first step has
    // no place on the track for the events it took, neither those that waited for it nor those sent during
    // it. They wait on for the next run, which stores them at its first step, ahead of those accepted since.
    if (m_guiEventBuffer == nullptr || !MainDomainHoldsNoStep())
        return;
    std::vector<std::unique_ptr<CDataEvent>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_insertMutex);
        const CDataVectorBufferState* placed = m_guiEventBuffer->GetState();
        const int firstNotPlaced = placed != nullptr ? placed->GetMaxTo() + 1 : 0;
        dropped = m_waitingEvents.TakeBack(*m_guiEventBuffer, firstNotPlaced);
    }
    TellEventsNotStored(dropped, Poco::format("its run made no step and %d events wait for the next measurement "
                                              "already",
                                              CTVKChainBuilder::kEventRecords));
}

void CTVKDataModel::TellEventsLeftWaiting()
{
    std::vector<std::unique_ptr<CDataEvent>> left;
    {
        std::lock_guard<std::mutex> lock(m_insertMutex);
        left = m_waitingEvents.TakeAll();
        if (std::unique_ptr<CDataEvent> request = TakePointMeasurementLeftWaiting())
            left.push_back(std::move(request));
    }
    TellEventsNotStored(left, "the core quits before a measurement took it");
}

void CTVKDataModel::TellEventsNotStored(const std::vector<std::unique_ptr<CDataEvent>>& events, const std::string& why)
{
    // The operator was told the event was accepted: one that is stored nowhere is named where it can be found.
    for (const auto& event : events)
        GetLogger().warning(Poco::format("TVKDataModel - an event accepted for the next measurement is not stored, %s: "
                                         "%s \"%s\"",
                                         why, event->Content().symbol, event->Content().description));
}

void CTVKDataModel::ReadAcceptedEvent(const std::string& xml, CDataEvent& event, double distance, bool forTheRun,
                                      bool& isPointMeasurement)
{
    // A text the parser takes no event from would otherwise be stored as the empty record, which events.xml
    // then carries as an event its own reader refuses: nothing of such a text is stored.
    std::string written;
    try {
        if (!m_eventFactory->Parse(&event, xml))
            throw ZavRuntimeException("TVKDataModel::InsertEventXML - the text holds no Event element");
        event.Content().distanceValue = distance;
        written = RequireStorableEvent(event, *m_eventFactory);
    } catch (const Poco::Exception& e) {
        const std::string message = Poco::format("TVKDataModel::InsertEventXML - cannot parse event:\n%s\n", xml);
        LogException(message, e);
        throw Poco::Exception(message, e);
    }
    const std::string tooLong = EventRecordFault(event, written);
    if (!tooLong.empty()) {
        GetLogger().warning(tooLong);
        throw ZavRuntimeException(tooLong);
    }
    CheckPointMeasurement(xml, &event, forTheRun, &isPointMeasurement);
}

std::string CTVKDataModel::EventRecordFault(const CDataEvent& event, const std::string& written)
{
    // The event channel keeps each event in one record of a fixed size; an event its record cannot carry
    // would fail the saver, and with it the files of the run, only at the stop.
    CSignal* channel = FindSignal("GUIEvent");
    const CSignalDataHandler* handler = channel != nullptr ? channel->GetDataHandler() : nullptr;
    if (handler == nullptr || handler->GetRawSize() == 0)
        return "";
    const int recordBytes = static_cast<int>(handler->GetRawSize());
    const int placementBytes =
        std::max(kLeastPlacementBytes, EventPlacement::LongestGrowth(event, GuiEventPlacement()));
    const int limit = recordBytes - placementBytes;
    const int stored = std::max(static_cast<int>(written.size()), event.GetCodeSize());
    if (stored <= limit)
        return "";
    return Poco::format("TVKDataModel::InsertEventXML - the event is too long to be stored: it takes %d bytes as "
                        "events.xml writes it, at most %d fit (a record of the event channel holds %d bytes, %d "
                        "of them kept for the event's place on the track)",
                        stored, limit, recordBytes, placementBytes);
}

EventPlacement::S_Names CTVKDataModel::GuiEventPlacement()
{
    // The names the distance domain's event processor places the operator's events under.
    CDomainBase* group = FindDomainBySignalName(CTVKChainBuilder::kLocationSignal);
    return {CTVKChainBuilder::kTrackSignal, CTVKChainBuilder::kLocationSignal,
            group != nullptr ? group->GetName() : std::string()};
}

int CTVKDataModel::InsertGuiEventXML(const std::string& xml)
{
    return InsertEventXML(xml, m_guiEventBuffer);
}

void CTVKDataModel::ResetGuiEventBuffer()
{
    // Between two insertions: none is reserved in the ring while it is emptied.
    std::lock_guard<std::mutex> lock(m_insertMutex);
    if (m_guiEventBuffer != nullptr)
        m_guiEventBuffer->Reset();
}

void CTVKDataModel::ResetFileEventBuffer()
{
    if (m_fileEventBuffer != nullptr)
        m_fileEventBuffer->Reset();
}

void CTVKDataModel::ResetEvalEventBuffer()
{
    if (m_evalEventBuffer != nullptr)
        m_evalEventBuffer->Reset();
}

void CTVKDataModel::ResetRunData()
{
    // The point-measurement events stay: the GUI reads them across measurements.
    CDataModel::ResetRunData();
    ResetFileEventBuffer();
    if (std::exchange(m_stoppedRunTookEvents, false))
        KeepEventsOfARunWithoutStep();
    ResetGuiEventBuffer();
    ResetEvalEventBuffer();
}

// Manual domain step ------------------------------------------------------------------------------------

void CTVKDataModel::ResetManualDomainStep()
{
    m_manualDomainStep.store(-1);
}

void CTVKDataModel::ManualDomainStep()
{
    const int64_t step = m_manualDomainStep.fetch_add(1) + 1;
    GetLogger().notice(Poco::format("ManualDomainStep : %s", std::to_string(step)));
}

bool CTVKDataModel::IsManualDomainStep() const
{
    return m_manualDomainStep.load() >= 0;
}

int64_t CTVKDataModel::GetManualDomainStep() const
{
    return m_manualDomainStep.load();
}
