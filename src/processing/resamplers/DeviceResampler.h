// The shape shared by the resamplers that read the device ring buffers (card BRX01, cameras VNX01 and
// VNX02, GPS01) and make one output record per completed domain: the aggregation plan built from the
// ResamplingSignalMap at every start, the calibration of each new record, the cursors over the card buffer,
// the half-open domains [start, end) of one step, the missing-domain rule (a sample that jumps over n
// domains leaves n records to make, one per Process call), counters, timing and summary logs. A resampler
// that has fallen behind the card says so (IsBehind), and its domain asks it again within the same step.
//
// Every record is made of card samples. Where the card gave a record's own samples to newer ones before they
// were read (a data thread a whole card ring behind), the record holds the nearest samples the ring still holds
// after the gap, as a jumped-over domain holds the first sample after the jump; the operator is told which
// records hold samples not their own (OnRecordMade).
//
// What makes a card sample's domain value, which samples count, and what else goes into a record are each
// resampler's: the count resampler (point measurement) and the time resampler (calibration core). Their
// texts differ only by the class name they carry, which the subclass hands to this base.
#pragma once

#include "CardSampleGap.h"
#include "CommandSchedule.h"
#include "LaterSampleStretch.h"
#include "ResamplingSignalMap.h"
#include "RingRangeCopy.h"

#include "processing/AggregateBase.h"
#include "processing/Resampler.h"
#include "processing/SignalDataAccessor.h"

#include "core/DataVectorInfo.h"
#include "core/SystemState.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCalibrationType;
class CDataHandler;
class CDataVector;
class CDataVectorBuffer;

class CDeviceResampler : public CResampler {
public:
    // The class name in the texts ("TVKCntResampler") and the spelling the aggregation texts use
    // ("TVKCntResamper").
    CDeviceResampler(std::string className, std::string aggregationName);
    ~CDeviceResampler() override;

    void Start() override;
    // The summary lines of the run; nothing is released.
    void Stop() override;
    // A pending domain is made first, one per call; otherwise new card samples are examined.
    bool Process() override;
    // Domains pending or card samples not yet examined.
    bool IsBehind() const override;
    // The operator's pause and resume take effect at the card sample at which the core accepted them, however
    // far behind the card the data thread takes them: the samples before it are examined as before the command.
    // The resampler reads the commands the core accepted as it examines the card's samples, whether the data
    // thread has taken them yet or not; a command the core did not note (a chain driven without an operator)
    // takes effect when the data thread takes it.
    void Pause() override;
    void Resume() override;

    // Links the model and the output buffer; the card cursors start at -1.
    CDataVectorBufferState* Init(CDataModel* dataModel, CDataVectorBuffer* output) override;

    // The device buffers; a null buffer (or a camera number other than 1 or 2) raises ZavLogicException.
    virtual void SetBrxDataBuffer(CDataVectorBuffer* buffer);
    virtual void SetVnxDataBuffer(CDataVectorBuffer* buffer, int camera);
    virtual void SetGpsDataBuffer(CDataVectorBuffer* buffer);
    virtual void SetGuiDataBuffer(CDataVectorBuffer* buffer);
    virtual CDataVectorBuffer* GetBrxDataBuffer() const { return m_brx; }
    // The buffer of "BRX01", "VNX01", "VNX02" or "GPS01"; null for any other name.
    virtual CDataVectorBuffer* GetDataBuffer(const std::string& deviceName) const;
    // The names of the wheel signals in the card record and in the output record, side by side.
    virtual void SetIrcSignalPairs(const std::string& leftSource, const std::string& leftOutput,
                                   const std::string& rightSource, const std::string& rightOutput);
    // Replaces the resampler's own copy of the map.
    virtual void SetResamplingMap(const ResamplingSignalMap& map);
    // The data-model value that holds the card's sampling frequency; none means 1 Hz.
    virtual void SetFrequencyConstant(const std::string& name) { m_frequencyName = name; }

    const ResamplingSignalMap& GetResamplingMap() const { return m_map; }
    int GetPlanSize() const { return static_cast<int>(m_aggregates.size()); }
    double GetDomainStart() const { return m_domainStart; }
    double GetDomainEnd() const { return m_domainEnd; }
    int GetPendingDomains() const { return m_pending; }
    int GetDomainsCreated() const { return m_created; }
    int GetDomainsMissed() const { return m_missed; }
    double GetFrequency() const { return m_frequency; }
    bool IsPaused() const { return m_paused; }
    // Between Start and Stop.
    bool IsStarted() const { return m_started; }

    // The most domains one sample completes at once; the samples that follow complete the others.
    static constexpr int kMostDomainsAtOnce = std::numeric_limits<int8_t>::max();
    // Domains [start, start + step); CheckDomain gives -1 below the start, 0 inside, else the number of
    // domains completed (at most kMostDomainsAtOnce). GetDomainIndex gives the index and start of the domain holding
    // a value.
    virtual void ResetDomain();
    virtual void NextDomain();
    virtual int8_t CheckDomain(double value) const;
    virtual void GetDomainIndex(double value, double& start, int64_t& index) const;

protected:
    // The card-sample loop of one call; at most one domain is completed.
    virtual bool ProcessResampling();
    // The record of the next domain that a jump left pending, from its crossing sample or, gone from the card
    // ring, from the nearest samples the ring still holds.
    bool CreatePendingDomain();
    // The sample completes this many domains (its value given): sets the samples of the record to make and the
    // domains pending. A jump of several domains makes each of them, the first and the missing ones from the
    // completing sample alone.
    virtual void TakeCompletedSamples(int sample, int oldest, int completed, double value);
    // A record ending at the last sample takes at most the alignment window's samples before it: the first
    // sample moves up to there when it lies further back.
    void AlignFirstSample();
    // Makes the record of the current domain and moves on to the next domain.
    virtual bool DomainCreate(CDataVectorBuffer* buffer, int first, int last, int kind, bool mark);
    // Reserves the buffer's next record, zeroes it, has fill write it (given the record and its index), marks its
    // signals written when asked and commits it; a record whose fill fails is given back to the buffer.
    bool CommitRecord(CDataVectorBuffer* buffer, bool mark, const std::function<void(CDataVector&, int)>& fill);
    // Builds the aggregation plan and finds the synchronisation fields.
    virtual void InitDataVectorData();
    // Runs the plan entries whose source is this buffer over the records first..last.
    virtual void TransferChannels(CDataVectorBuffer* source, int first, int last, CDataVector& record);
    // Runs the plan entries whose source is that buffer over the records first..last read from another one
    // that holds them under the same indices.
    void AggregateChannels(const CDataVectorBuffer* planSource, const CDataVectorBuffer& records, int first, int last,
                           CDataVector& record);
    virtual void RecordHook(CDataVector& record) { (void)record; }
    virtual void ResetAggregates();
    virtual void ClearAggregates();
    // Reserves, fills and commits one output record.
    virtual bool TransferProcess(CDataVectorBuffer* buffer, int first, int last, int kind, bool mark);
    virtual void MarkSignalsWritten(CDataVectorBuffer* buffer, int index);
    virtual void CalibInit();
    virtual void CalibrateRecord(CDataVector& record);
    // Everything of a new record after its reservation: devices, header, calibration, resampling signal; first
    // and last become the card samples it holds.
    void FillRecord(CDataVector& record, int index, int& first, int& last, int kind);
    // Writes the value of the resampling signal of the record (ResamplingSignalValue).
    void WriteResamplingSignal(CDataVector& record);
    // The domain value of the card sample of that absolute index.
    virtual double SampleDomainValue(int sampleIndex) = 0;
    virtual void ClearCalibration();
    // The words of CalibInit's refusal of wheel encoders without calibration: their signals and channels, and the
    // file whose load gave the channels their calibration.
    std::string UncalibratedWheelsText() const;
    virtual bool UpdateBufferCursors();
    // The cursors move up to the card ring's oldest sample: what left the ring is not examined.
    void MoveCursorsIntoTheRing(int oldest);
    virtual bool IsDataReady(int sampleIndex)
    {
        (void)sampleIndex;
        return true;
    }
    // The camera ranges of a record; each subclass decides how they follow the card samples.
    virtual bool SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First, int& vnx2Last);
    virtual void InitDebugSignal();
    virtual void WriteDebugSignal(CDataVector& record, int first, int last);
    virtual void PublishVariables() {}
    virtual void SetTrackPosition(double value, int64_t domainIndex, double domainStart)
    {
        (void)value;
        (void)domainIndex;
        (void)domainStart;
    }

    // Hooks of the subclasses. Whether a card sample goes on to the domain check (false: consumed).
    virtual bool AcceptSample(int sampleIndex)
    {
        (void)sampleIndex;
        return true;
    }
    // Whether a domain is completed while paused (its record may still wait for the resume).
    virtual bool CompletesWhilePaused() const { return false; }
    // Whether the pauses and resumes take effect at their card samples (false: when the data thread takes them).
    virtual bool PausesAtTheCommandSamples() const { return true; }
    // The most card samples before a domain's last that its record aggregates, less one.
    virtual int AlignmentWindow() const = 0;
    // Resets the subclass's own run state at Start, before the plan is built.
    virtual void StartRun() {}
    // After a domain's record was made and the domain advanced.
    virtual void OnDomainCreated() {}
    // What else than the card goes into a record (cameras, GPS); nothing in the base.
    virtual void TransferDevices(int first, int last, CDataVector& record)
    {
        (void)first;
        (void)last;
        (void)record;
    }
    // The value of the resampling signal of a new record.
    virtual double ResamplingSignalValue() const { return m_domainStart; }

    // Whether CalibInit needs the calibrations of both wheels (else one is enough).
    virtual bool RequiresBothCalibrations() const { return false; }
    // A new aggregate of the plan before it joins the plan (the distance resampler sets the direction of
    // encoder-counter aggregates).
    virtual void ConfigureAggregate(CAggregateBase& aggregate, int32_t aggregationKind)
    {
        (void)aggregate;
        (void)aggregationKind;
    }

    // Runs the transfer of one device, rethrowing a Poco failure as ZavRuntimeException
    // "<name>::TransferProcess::<device> - DataAggregation - Buffer(oldest, newest)".
    void TransferDevice(const std::string& device, CDataVectorBuffer* source, int first, int last,
                        CDataVector& record);
    // The same with the name the text starts with; the records are read from a copy of the source's range
    // when one is given.
    void TransferDevice(const std::string& name, const std::string& device, CDataVectorBuffer* source, int first,
                        int last, CDataVector& record, const CDataVectorBuffer* copiedRange = nullptr);
    // Logs the text made by the formatter when the logger writes that priority.
    void LogAt(int priority, const std::function<std::string()>& text);
    int64_t NowUs() const;

    const std::string& ClassName() const { return m_className; }
    const std::string& AggregationName() const { return m_aggregationName; }
    CDataVectorBuffer* GetVnxDataBuffer(int camera) const { return camera == 1 ? m_vnx1 : m_vnx2; }
    CDataVectorBuffer* GetGpsDataBuffer() const { return m_gps; }
    CDataVectorBuffer* GetGuiDataBuffer() const { return m_gui; }

    // Stage stamps of the timing line, in microseconds.
    enum Stamp { kCallStart, kDomainStart, kBrxStart, kBrxEnd, kSyncEnd, kVnxEnd, kGpsEnd, kCalibEnd, kCallEnd, kStampCount };
    void StampNow(Stamp stamp) { m_stamps[stamp] = NowUs(); }
    int64_t StampUs(Stamp stamp) const { return m_stamps[stamp]; }
    // The line of the stage times: "T:.. ms, D:.. ms, BRX:.. ms, Sync:.. ms, VNX:.. ms, GPS: .. ms, Calib:.. ms".
    std::string TimingLine() const;

    CDataHandler* GetLeftSourceHandler() const { return m_leftSource; }
    CDataHandler* GetRightSourceHandler() const { return m_rightSource; }
    CCalibrationType* GetLeftCalibration() const { return m_leftCalibration; }
    CCalibrationType* GetRightCalibration() const { return m_rightCalibration; }
    CDataHandler* GetBrxSyncHandler() const { return m_brxSyncHandler; }
    CDataHandler* GetVnxSyncHandler(int camera) const { return camera == 1 ? m_vnx1SyncHandler : m_vnx2SyncHandler; }
    void SetPaused(bool paused) { m_paused = paused; }
    // Takes the pauses and resumes the core accepted since the last look, each to take effect at its own sample.
    // Called once the newest sample to examine is read: a command accepted later names a later sample.
    void TakeAcceptedCommands();
    // Applies the pauses and resumes whose card sample the examination of the sample reaches (called before the
    // sample is examined).
    void ReachCommandsAt(int sample);
    // A pause or resume takes effect before the sample examined next, reachedAt (-1: examined none yet). The
    // command's sample is -1 where the core did not note one.
    virtual void ApplyPause(const CCommandSchedule::Entry& command, int reachedAt)
    {
        (void)command;
        (void)reachedAt;
        m_paused = true;
    }
    virtual void ApplyResume(const CCommandSchedule::Entry& command, int reachedAt)
    {
        (void)command;
        (void)reachedAt;
        m_paused = false;
    }
    // The commands taken whose sample the examination has not reached yet, the next first.
    const std::deque<CCommandSchedule::Entry>& WaitingCommands() const { return m_commands.Waiting(); }
    // The newest card sample of the run: the card's newest, or the one before the stop's once the stop was
    // accepted (the card samples on until its thread takes the stop).
    int NewestCardSampleOfRun() const;
    // Tells and counts the records first..last of a device's ring that it gave up before they were read, in
    // the run's record of the data model that every resampler shares.
    void ReportLostRecords(const CDataVectorBuffer& ring, int first, int last);
    // Card samples left the ring before they were examined: the next sample examined is the first after a gap.
    void NoteSamplesSkipped() { m_gap.NoteSkipped(); }
    // The run's track starts at that card sample and value, though no sample was examined yet.
    void StartGapsAt(int sample, double value) { m_gap.StartAt(sample, value); }
    // The card sample of that domain value was examined; it goes on to the domain check unless paused, or where told.
    void NoteSampleExamined(int sample, double value) { NoteSampleExamined(sample, value, !m_paused); }
    void NoteSampleExamined(int sample, double value, bool completesDomains)
    {
        m_gap.NoteExamined(sample, value, completesDomains);
        m_newestExamined = sample;
    }
    // The gaps in the card samples examined in the run: those of the card's last few dozen laps, the newest last.
    const CCardSampleGap& CardSampleGap() const { return m_gap; }
    // The card gave samples of the range being read to newer ones: the record is made again from the samples held.
    void NoteCardSamplesLeft() { m_cardSamplesLeft = true; }
    // Whether the record of the current domain, made of the card samples first.. whose own samples end at ownLast,
    // holds samples of its own: a range moved past its own last sample holds none, nor does a domain whose samples
    // were all in a gap of the card samples examined.
    virtual bool HoldsOwnSamples(int first, int ownLast) const;
    // Whether the records are made of the card ring's samples (a replay brings its own): only such a range can
    // leave the ring, and only then is a record made again from the samples held.
    virtual bool ReadsTheCardRing() const { return true; }
    // A record of the current domain was made of the card samples first..last, its own or those nearest after
    // it where the card gave its own away unread. The steps of later samples are gathered into one stretch, told
    // once a step of its own samples follows it or the run stops.
    virtual void OnRecordMade(bool ownSamples, int first, int last);
    // A domain value as the texts give it: two decimals and the domain's unit.
    std::string DomainValueText(double value) const;
    // Where a stretch of steps made of later samples lies, as the operator is told it: "from 33.75 m to 36.75 m
    // (12 steps)".
    virtual std::string StretchText(const CLaterSampleStretch::Stretch& stretch) const;
    // The state entries of the output buffer that MarkSignalsWritten extends for each new record (-1: none);
    // a subclass that builds no aggregation plan lists them itself.
    std::vector<long>& MarkIndices() { return m_markIndices; }

    int m_firstSample = -1;
    int m_lastSample = -1;
    int m_cursor = -1;
    int m_pending = 0;
    double m_valueAtCompletion = 0.0;
    double m_previousValue = 0.0;

private:
    // The devices' samples of the range into the record. A range whose card samples the card gave to newer ones,
    // before the record's turn or while it is made, is made of the nearest samples the ring still holds after the
    // gap, its own ones still held first (first and last say which samples the record holds).
    void TransferHeldSamples(CDataVector& record, int& first, int& last);
    void TransferSamples(CDataVector& record, int first, int last);
    // The data thread takes a pause or resume: the command the core noted was taken among the accepted ones;
    // one it did not note takes effect now.
    void TakeFromTheDataThread(SystemState command);
    // The command takes effect at its sample, now where the examination reached it already.
    void Schedule(const CCommandSchedule::Entry& command);
    void Apply(const CCommandSchedule::Entry& command, int reachedAt);
    // Tells a command that takes effect after samples taken later than its own were examined.
    void TellLateCommand(const CCommandSchedule::Entry& command);
    // How often a record is made from a range moved on to card samples still held before the run fails.
    static constexpr int kLostRangeAttempts = 4;
    // How many samples past the card ring's oldest a range that left the ring starts: the card's next
    // deliveries overwrite the oldest first. A few samples, a few centimetres of track.
    static constexpr int kCardDeliveryMarginSamples = 8;
    // Whether the card gave the sample first, the start of a record's range, to a newer one.
    bool HasLeftTheRing(int first) const;
    // Where a range ending at last starts again once the card's ring went round under it: its last own sample
    // still held within the margin of the card's next deliveries, else the sample that margin past the oldest.
    int NearestHeldStart(int last) const;
    // Moves a range that starts below the card ring's oldest sample on to the nearest samples held, telling those
    // it leaves out as lost; false when the range starts at a sample still held.
    bool MoveRangeOntoHeldSamples(int& first, int& last);
    // Tells the stretch of steps made of later samples gathered so far, in the log and to the operator.
    void TellLaterSampleStretch();
    // Raises the run's error where the card's ring went round under every attempt at a step begun at stepFirst.
    [[noreturn]] void ThrowCardOutrunsTheProcessing(int stepFirst, int attempts) const;
    // Tells and counts the records first..last of the ring as lost, whether or not they left it yet.
    void TellLostRecords(const CDataVectorBuffer& ring, int first, int last);
    // The device whose ring this is, as the configuration names it.
    std::string DeviceOf(const CDataVectorBuffer& ring) const;

    std::string m_className;
    std::string m_aggregationName;

    CDataVectorBuffer* m_brx = nullptr;
    CDataVectorInfo* m_brxInfo = nullptr;
    CDataVectorBuffer* m_vnx1 = nullptr;
    CDataVectorInfo* m_vnx1Info = nullptr;
    CDataVectorBuffer* m_vnx2 = nullptr;
    CDataVectorInfo* m_vnx2Info = nullptr;
    CDataVectorBuffer* m_gps = nullptr;
    CDataVectorInfo* m_gpsInfo = nullptr;
    CDataVectorBuffer* m_gui = nullptr;
    CDataVectorInfo* m_guiInfo = nullptr;

    // The records of a device's ring that a record aggregates, copied out of the ring first, one copy per ring.
    std::map<const CDataVectorBuffer*, CRingRangeCopy> m_rangeCopies;

    // The plan: parallel lists, one entry per usable map row, and the state entries to mark written.
    std::vector<std::unique_ptr<CAggregateBase>> m_aggregates;
    std::vector<CDataHandler*> m_sourceHandlers;
    std::vector<CDataHandler*> m_outputHandlers;
    std::vector<CDataVectorBuffer*> m_sourceBuffers;
    std::vector<long> m_markIndices;
    ResamplingSignalMap m_map;

    std::unique_ptr<CDataVectorInfo> m_calibrationList;
    std::string m_leftSourceName, m_leftOutputName, m_rightSourceName, m_rightOutputName;
    CDataHandler* m_leftSource = nullptr;
    CDataHandler* m_leftOutput = nullptr;
    CCalibrationType* m_leftCalibration = nullptr;
    CDataHandler* m_rightSource = nullptr;
    CDataHandler* m_rightOutput = nullptr;
    CCalibrationType* m_rightCalibration = nullptr;

    std::string m_frequencyName;
    double m_frequency = 1.0;

    CSignalDataAccessor<double> m_resamplingAccessor;
    CDataHandler* m_resamplingHandler = nullptr;
    int m_resamplingStateIndex = -1;

    double m_domainStart = 0.0;
    double m_domainEnd = 0.0;
    CDataHandler* m_debugHandler = nullptr;
    bool m_paused = false;
    CCommandSchedule m_commands;
    // How many of the run's accepted commands were taken; of the pauses and resumes, how many were taken among them
    // and how many the data thread took (each is among them, where the core noted it before the data thread could).
    std::size_t m_commandsTaken = 0;
    int m_newestExamined = -1;
    int m_notedTaken[2] = {0, 0};
    int m_dataThreadTaken[2] = {0, 0};

    CDataHandler* m_brxSyncHandler = nullptr;
    CDataHandler* m_vnx1SyncHandler = nullptr;
    CDataHandler* m_vnx2SyncHandler = nullptr;

    CCardSampleGap m_gap;
    // The card's samples of the range being read left the ring while it was read.
    bool m_cardSamplesLeft = false;
    CLaterSampleStretch m_laterSampleStretch;

    int64_t m_startTimeUs = 0;
    // Between Start and Stop: a resampler stopped without a start has no run to report.
    bool m_started = false;
    int m_created = 0;
    int m_missed = 0;
    int64_t m_stamps[kStampCount] = {};
};
