// The trolley's data model: the one concrete data model of TVK-Core. On top of the general hub it fixes
// what is particular to the trolley: its name, the six built-in devices with their record layouts, the 33
// raw channels, the 70-signal catalogue (once for the distance domain, once with the prefix "pm" for
// point measurement), nine run-time variables, the limit table, the event factory with its XML parser and
// the extra event buffers, and the processing chain of the run mode. cfg_zav.xml and header.xml only
// configure what Init builds here.
//
// The run-time variables and the manual domain step are shared between threads (GPS thread, data thread,
// GUI connections); the variables guard themselves inside the variable list, the step is atomic.
#pragma once

#include "model/DataModel.h"
#include "processing/ManualDomainStep.h"
#include "processing/modules/EventPlacement.h"
#include "WaitingEvents.h"

#include "core/DataHandler.h"
#include "core/DataVectorInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAutoCalibrationModule;
class CDataEvent;
class CDomain;
class CDataVectorBuffer;
class CEventFactory;
class CKmModule;
class CResampler;
class CSWVersion;
class CTVKChainBuilder;
class CTVKChainStore;
class CTVKCntResampler;

// The distance resampler asks the model for the manual domain step through CManualDomainStep.
class CTVKDataModel : public CDataModel, public CManualDomainStep {
public:
    // Record size of the combined step record and the number of signals of one catalogue pass.
    static constexpr int kStepRecordBytes = 92800;
    static constexpr int kCatalogueSignalCount = 70;

    CTVKDataModel();
    // Frees what Init built and the model owns (devices with their layouts, channels, signals, the event
    // buffers and the event factory), then the item arrays of the six vector infos (last declared first).
    // The chain's own objects belong to the chain.
    ~CTVKDataModel() override;

    // Base step, PrepareInit, InitMeasure, then the chain of the run mode.
    void Init() override;
    std::unique_ptr<CDataModel> CreateBlank() const override;
    void Start() override;
    void Stop() override;
    void SetIdle() override;
    void Open() override;
    void Close() override;
    // Frees the event buffers and the event factory and names the system "TVK", "TVK01".
    void Reset() override;
    // The argument is not used: the requested system state decides.
    void ChangeMode(SystemState state) override;
    void InitEventHandling() override;
    using CDataModel::ParseEvent;
    // Parses event XML through the event factory; any failure of the parser reads as false.
    virtual bool ParseEvent(const std::string& text, CDataEvent* event);
    void ResetRunData() override;
    void InitSoftwareVersion() override;
    void InitDefaultVariables() override;
    void InitDistance() override;
    void InitLimits() override;
    bool ApplyConfiguration() override;
    using CDataModel::SetSoftwareVersion;
    // Writes the core's name, version, source revision and build date into the item.
    virtual void SetSoftwareVersion(CSWVersion* item);

    // The records of each event ring Init makes; the product's rings keep CTVKChainBuilder::kEventRecords. A test
    // sets fewer before Init, so that a short run laps them.
    void SetEventRingRecordsForTests(int records) { m_eventRingRecords = records; }
    int GetEventRingRecords() const { return m_eventRingRecords; }
    virtual void SetFileEventBuffer(CDataVectorBuffer* buffer) { m_fileEventBuffer = buffer; }
    virtual CDataVectorBuffer* GetFileEventBuffer() const { return m_fileEventBuffer; }
    virtual void SetGuiEventBuffer(CDataVectorBuffer* buffer) { m_guiEventBuffer = buffer; }
    virtual CDataVectorBuffer* GetGuiEventBuffer() const { return m_guiEventBuffer; }
    virtual void SetEvalEventBuffer(CDataVectorBuffer* buffer) { m_evalEventBuffer = buffer; }
    virtual CDataVectorBuffer* GetEvalEventBuffer() const { return m_evalEventBuffer; }
    virtual void SetPointMeasurementEventBuffer(CDataVectorBuffer* buffer) { m_pointMeasurementEventBuffer = buffer; }
    virtual CDataVectorBuffer* GetPointMeasurementEventBuffer() const { return m_pointMeasurementEventBuffer; }
    // Parses one event into the next record of the buffer; returns the buffer's answer to the final
    // commit (or cancel, for a point-measurement request, which is never stored). An event for the GUI event
    // buffer accepted while no measurement runs waits for the next one (its newest index is returned).
    virtual int InsertEventXML(const std::string& xml, CDataVectorBuffer* buffer);
    virtual int InsertGuiEventXML(const std::string& xml);
    // Why the event channel's record cannot carry the event once it is placed, given the text events.xml
    // would hold of it; empty when it can.
    std::string EventRecordFault(const CDataEvent& event, const std::string& written);
    // The names the operator's events are placed under once the trolley reaches them.
    EventPlacement::S_Names GuiEventPlacement();
    // A "PointMeasurement" event sets the request variables (the trigger too when the running measurement takes
    // it: forTheRun) and the flag. One requested before the event of the one before is stored is absorbed by that
    // one: refused with the reason, so that each event keeps its own request's text.
    virtual void CheckPointMeasurement(const std::string& xml, CDataEvent* event, bool forTheRun,
                                       bool* isPointMeasurement);
    // The operator's key asks for a point measurement without an event text; one already requested absorbs it.
    void RequestPointMeasurement();
    // The events accepted while no measurement ran, which wait for the next one.
    int GetWaitingEventCount();
    // At the core's quit: the events still waiting for a run are stored nowhere, and the log names each.
    void TellEventsLeftWaiting();
    virtual void ResetGuiEventBuffer();
    virtual void ResetFileEventBuffer();
    virtual void ResetEvalEventBuffer();
    virtual void ResetManualDomainStep();
    virtual void ManualDomainStep();
    bool IsManualDomainStep() const override;
    int64_t GetManualDomainStep() const override;
    virtual void LoadMeasurementNotes();
    // False, and nothing written, while no measurement is named (the folder would be the data folder
    // itself) or when the file cannot be written.
    // false, with the reason when one is asked for, where Notes.txt cannot be written.
    virtual bool SaveMeasurementNotes(const std::string& text, std::string* reason = nullptr);
    // Whether a measurement is named: opened, re-evaluated or started; else the measurement folder is the
    // data folder itself.
    bool HasMeasurementFolder();
    virtual void PrepareInit() {}
    virtual void InitMeasure();
    // The 70 catalogue signals into one layout, each symbol behind the prefix.
    virtual void InitSignals(CDataVectorInfo& info, const std::string& prefix);
    // The processing chain of each run mode: its buffers, the segment "TVK" with its domains, resamplers,
    // data processors, modules, savers and loaders, all allocated here with their full capacity. Init calls
    // the one of the run mode after InitMeasure. A ZavModelException while building comes out as
    // ZavModelException "TVKDataModel - Init...Chain - error during initialization" with it nested.
    virtual void InitMeasChain();
    virtual void InitEvalChain();
    virtual void InitProcChain();
    virtual void InitCalibChain();

    CEventFactory* GetEventFactory() const { return m_eventFactory; }
    // An automatic calibration needs linear calibrations of the signals its module corrects.
    std::string WhyMeasurementModeCannotStart(int32_t mode) override;
    CResampler* GetLiveResampler() const { return m_liveResampler; }
    CResampler* GetMeasureLoader() const { return m_measureLoader; }
    CDataVectorInfo& GetMainVectorInfo() { return m_mainInfo; }
    CDataVectorInfo& GetPointMeasurementVectorInfo() { return m_pointMeasurementInfo; }
    CDataVectorInfo& GetEventsVectorInfo() { return m_eventsInfo; }
    CDataVectorInfo& GetFileEventVectorInfo() { return m_fileEventInfo; }
    CDataVectorInfo& GetGuiEventVectorInfo() { return m_guiEventInfo; }
    CDataVectorInfo& GetPointMeasurementEventsVectorInfo() { return m_pointMeasurementEventsInfo; }

protected:
    // The chain builders keep the resampler of live work and the replaying loader here, for ChangeMode.
    void SetLiveResampler(CResampler* resampler) { m_liveResampler = resampler; }
    void SetMeasureLoader(CResampler* loader) { m_measureLoader = loader; }
    void SetAutoCalibration(CAutoCalibrationModule* module) { m_autoCalibration = module; }
    // The domain "TVK" of the segment "TVK", or null before a chain exists.
    CDomainBase* FindMainDomain();
    CSegment* FindMainSegment();
    // The index of the next card sample of the run; -1 without a card ring.
    int64_t NextCardSample();
    // The card device's sample ring, which every chain reads; null without a card.
    const CDataVectorBuffer* CardRing();

    // A measurement starts at distance 0, and so do the events accepted while no run was going; from here on
    // the operator's events go into the GUI event buffer.
    void StartRunDistance();
    // From here on the operator's events wait for the next run. Whether a run was taking them until now.
    bool StopTakingEvents();
    // Under the insertion lock: whether the running measurement takes an event accepted now. Its stop has begun
    // once the stop (or an error that ends it) is accepted, while the data thread may still be making its last
    // steps: an event accepted from then on waits for the next run.
    bool RunTakesEventsNow();
    // Whether the main domain holds no step of the run (false without a chain): a run stopped so has no place on
    // the track for an event.
    bool MainDomainHoldsNoStep();
    // Makes the record of the run's point measurement whose card samples had not all come when its run stopped
    // taking events; a request accepted after that waits for the next run.
    void CompleteRequestedPointMeasurements();
    // The point-measurement domains of the main segment with their count resamplers.
    void ForEachPointMeasurementCounter(const std::function<void(CDomain&, CTVKCntResampler&)>& visit);
    // Under the insertion lock: why a point measurement cannot be asked for now (one asked for before has not
    // had its event stored), or empty.
    std::string PointMeasurementRefusal();
    // Under the insertion lock: keeps the request's text; for the running measurement (forTheRun), tells the
    // count resamplers where the request's card samples begin and sets the trigger, else the request waits for
    // the next run with its trigger down.
    void AcceptPointMeasurement(const std::string& requestText, bool forTheRun);
    // Under the insertion lock: tells the count resamplers where the request's card samples begin (from the
    // next one on, or from the run's first when it waited for the run) and sets the trigger.
    void TriggerPointMeasurement(bool waitedForTheRun);
    // Under the insertion lock: whether a request waits for its card samples or for its event to be made.
    bool IsPointMeasurementWaiting();
    // Under the insertion lock, as a run starts taking events: a request accepted while no run went, or once the
    // run before began to stop, is the run's, made from its first card samples.
    void TakeWaitingPointMeasurement();
    // Under the insertion lock, as a run stops taking events (took: whether it took them): the stop makes the
    // record of the run's request still waiting for card samples; a run that made no step hands its request to
    // the next run, which makes it from its first samples.
    void EndPointMeasurementOfTheRun(bool took);
    // At the stop of a run with a step, once its request was to be made: a request of the run that could not be
    // made is given up, and the operator told which.
    void GiveUpPointMeasurementNotMade(bool completionFailed);
    // Under the insertion lock, at the quit: the request still waiting for a run, given up, as its event; null
    // when none waits.
    std::unique_ptr<CDataEvent> TakePointMeasurementLeftWaiting();
    // The request's text as its event; one the parser takes nothing from is a bare point measurement.
    std::unique_ptr<CDataEvent> EventOfRequest(const std::string& requestText);

private:
    // Parses the text into the event and checks that events.xml and the event channel can carry it, at the
    // distance given; a point-measurement request sets its variables (for the running measurement or for the
    // next one) and the flag. Throws with the reason.
    void ReadAcceptedEvent(const std::string& xml, CDataEvent& event, double distance, bool forTheRun,
                           bool& isPointMeasurement);
    // An accepted event that no run takes now waits for the next one.
    int WaitForTheNextRun(const std::string& xml, const CDataVectorBuffer& buffer);
    // At the stop of a run that made no step: the events of the GUI event buffer that no step placed wait on.
    void KeepEventsOfARunWithoutStep();
    // Logs each event as stored nowhere, and why.
    void TellEventsNotStored(const std::vector<std::unique_ptr<CDataEvent>>& events, const std::string& why);
    void ReleaseInitObjects();
    void ReleaseChain();
    void RunChainBuilder(const char* builderName, void (CTVKDataModel::*build)(CTVKChainBuilder&));
    void BuildMeasChain(CTVKChainBuilder& builder);
    void BuildPointMeasurementChain(CTVKChainBuilder& builder, CSegment& segment, CKmModule* masterKm);
    void BuildEvalChain(CTVKChainBuilder& builder);
    void BuildProcChain(CTVKChainBuilder& builder);
    void BuildCalibChain(CTVKChainBuilder& builder);
    void InitMeasureDevices();
    void InitMeasureChannels();
    void InitEventSignals(CDataVectorInfo& info, int row);
    void BackToLiveWork();
    void LoadStoredHeader();
    // Tells the operator (and a quit that leaves the open behind) what a settle changed in the folder.
    void TellSettle(const CStoredFolderView& view);
    void TakeUnsettledFolder(const CStoredFolderView& view, const std::string& folder);
    void GiveMainDomainResampler(CResampler* resampler, bool saveChannels);
    std::string MeasurementNotesPath();

    CDataVectorInfo m_mainInfo;
    CDataVectorInfo m_pointMeasurementInfo;
    CDataVectorInfo m_eventsInfo;
    CDataVectorInfo m_fileEventInfo;
    CDataVectorInfo m_guiEventInfo;
    CDataVectorInfo m_pointMeasurementEventsInfo;
    // The record layouts of the card, the cameras and the GPS receiver, which their devices only refer to.
    std::vector<std::unique_ptr<CDataVectorInfo>> m_deviceLayouts;
    std::vector<std::unique_ptr<CDataHandler>> m_rawHandlers;
    CDataVectorBuffer* m_fileEventBuffer = nullptr;
    CDataVectorBuffer* m_guiEventBuffer = nullptr;
    CDataVectorBuffer* m_evalEventBuffer = nullptr;
    CDataVectorBuffer* m_pointMeasurementEventBuffer = nullptr;
    CEventFactory* m_eventFactory = nullptr;
    CResampler* m_liveResampler = nullptr;
    CResampler* m_measureLoader = nullptr;
    CAutoCalibrationModule* m_autoCalibration = nullptr;
    std::atomic<int64_t> m_manualDomainStep{-1};
    // Everything the chain builders created besides the event buffers; freed before the layouts it uses.
    std::unique_ptr<CTVKChainStore> m_chain;
    // Several GUI connections insert events into one ring: a reservation is only safe while no other
    // producer reserves, so insertions take turns, and the GUI event buffer is emptied, and a run begins or
    // ends taking them, only between two insertions. Lock order: taken after the holds of an opened
    // measurement and before DataBufferMutex or a slot of a ring.
    std::mutex m_insertMutex;
    // Whether a measurement runs that takes the operator's events into the GUI event buffer; else they wait.
    bool m_runTakesEvents = false;
    CWaitingEvents m_waitingEvents;
    int m_eventRingRecords;
    // Set by the stop of a run that took events, until its run data are reset (on the data thread).
    bool m_stoppedRunTookEvents = false;
    // The text of the point measurement the running measurement took (asked for during it, or waiting at its
    // start), until its stop: its event has no place on the track before the run's first step. Guarded by the
    // insertion lock.
    std::string m_runPointMeasurement;
    // Set as a run stops taking events, taken by its stop (on the data thread): the run's request still waits for
    // card samples and is made at the stop.
    bool m_stopCompletesPointMeasurement = false;
    // The request waits for the next run with its trigger down: accepted while no measurement ran or once the
    // stop of the running one had begun, or handed on by a run that made no step. A run still making its last
    // steps never takes it; the next measurement's start sets its trigger. Guarded by the insertion lock.
    bool m_pointMeasurementWaitsForRun = false;
};
