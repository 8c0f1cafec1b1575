// The resampler of the measurement chain's main domain "TVK". For every new card sample it turns the two
// wheel-encoder counts into one track position in metres (the mean of the two calibrated wheel distances,
// floored to 0.1 mm) and cuts the track into equidistant domains of one step (0.25 m). When a sample crosses
// the end of the current domain it builds the domain's record: the card samples of the domain (at most the
// last 51), the camera profiles taken while the trolley travelled those samples (matched by the encoder
// count the camera threads stamp on each profile), and the newest GPS fix. It also publishes the track
// position to the data model, keeps the variables "BackTracking" and "SpeedWarning", and watches the speed
// over the last 200 domains: above "OverSpeed" it stops the measurement by requesting Error.
//
// Waiting for camera data (up to 250 attempts of 1 ms per domain) goes through the injectable clock.
#pragma once

#include "DeviceResampler.h"
#include "RingRangeCopy.h"
#include "TrackCounts.h"

#include "core/Clock.h"

#include <deque>
#include <limits>
#include <string>
#include <vector>

class CTVKKmResampler : public CDeviceResampler {
public:
    static constexpr int kSpeedWindowDomains = 200;
    static constexpr int kSyncAttempts = 250;
    static constexpr int kCameraSyncAttempts = 25;
    static constexpr int64_t kSyncRetryMs = 1;

    explicit CTVKKmResampler(CClock& clock = CClock::System());

    void Start() override;
    // The summary of the run, with the devices' backlog at the stop; tells the track from the last step made to the
    // trolley's place at the stop where the stop left steps unmade.
    void Stop() override;
    bool Process() override;

    // The wheel signals, named alike in the card record and in the output record ("lnl", "lnr").
    virtual void SetIrcSignals(const std::string& left, const std::string& right);
    // One record of a single card sample into the GUI online buffer, when one is set.
    virtual void TransferGuiData(int sample, int kind);

    // Track position of one card record.
    virtual double CalibIRCValue(const CDataVector* record);
    // The data model's Orientation times the direction kept at Start and Resume.
    virtual int GetIrcFactor();
    // IrcPosition x IrcOrientation of the segment that holds the domain; 1 without one.
    virtual int GetDirection();
    // The one-camera form of the synchronisation (at most 25 attempts); nothing in the chain calls it.
    virtual bool SyncCameraData(CDataVectorBuffer* camera, int cameraNumber, int first, int last, int& cameraFirst,
                                int& cameraLast);

    bool IsBacktracking() const { return m_backtracking; }
    int GetSpeedWindowCount() const { return static_cast<int>(m_speedWindow.size()); }

protected:
    bool ProcessResampling() override;
    bool UpdateBufferCursors() override;
    double SampleDomainValue(int sampleIndex) override;
    // The camera ranges whose encoder counts lie in the card range first..last; waits for a camera whose
    // held records are all ahead of the card.
    bool SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First, int& vnx2Last) override;
    void SetTrackPosition(double value, int64_t domainIndex, double domainStart) override;
    void PublishVariables() override;
    virtual void InitSpeedCheck();
    virtual void CheckSpeed(int samplesInDomain);

    int AlignmentWindow() const override { return 50; }
    // Freezes the track where the wheels stood when the pause was accepted: at the last sample examined before
    // its own, or where the card gave that sample away unread, at the counts the pause noted with it.
    void ApplyPause(const CCommandSchedule::Entry& command, int reachedAt) override;
    // Continues the track from the position frozen by the pause; the next domain starts at the last sample examined
    // before the resume's, and the speed window fills again. Where the card gave the resume's own sample away
    // unread, the track moves on from the counts the resume noted with it.
    void ApplyResume(const CCommandSchedule::Entry& command, int reachedAt) override;
    void StartRun() override;
    bool RequiresBothCalibrations() const override { return true; }
    void CalibInit() override;
    void ConfigureAggregate(CAggregateBase& aggregate, int32_t aggregationKind) override;
    void TransferDevices(int first, int last, CDataVector& record) override;

private:
    // |count| of the signed 64-bit field at the offset of the record; false when it lies outside.
    static bool ReadCount(const CDataVector& record, int offset, int64_t& count);
    static bool ReadCount(const uint8_t* data, int size, int offset, int64_t& count);
    // The wheel counts of a card record (direction applied), read from its bytes; false when they lie outside.
    bool CountsOf(const std::vector<uint8_t>& record, int64_t& left, int64_t& right) const;
    // The counts of the newest card sample read go into the track position: the first after a start or a resume
    // sets the offsets from which the track moves on, and while paused the position stays where it was.
    void TakeCounts(int64_t left, int64_t right);
    // The run's track starts where the wheels stood at its first card sample, however late the data thread reads
    // it: the card empties its ring as the run starts measuring and keeps a copy of the ring's first record. Taken
    // once that record is there, before any sample is examined; a ring that kept none (a replay) starts the track
    // at the first sample examined.
    void TakeRunOrigin();
    // The wheel counts of the run's first card sample (direction applied); false while the card kept none.
    bool RunOriginCounts(int64_t& left, int64_t& right) const;
    // The Orientation of the data model times the direction kept at the start or the resume.
    int64_t CountFactor() const;
    // The wheel counts of a card sample (direction applied): from the ring while it holds the sample, else from the
    // record noted of it (the card's newest when a command or an event was accepted), if any, else for the run's
    // first sample from the record the card kept of it.
    bool CountsAt(int sample, const std::vector<uint8_t>* notedRecord, int64_t& left, int64_t& right) const;
    // Tells the operator where a command whose own sample the card gave away unread took effect.
    void TellCommandInAGap(const CCommandSchedule::Entry& command, const std::string& effect);
    // ReadCount of the record of the index while it is held; false when the ring no longer holds it.
    static bool ReadHeldCount(const CDataVectorBuffer& ring, int index, int offset, int64_t& count);
    // |count| of the card's records first and last, which the cameras' profiles are matched against; raises
    // "<caller>::BRXFirst - invalid handler" (or BRXLast) when the card's ring no longer holds one.
    void ReadCardCounts(const std::string& caller, int first, int last, int64_t& firstCount, int64_t& lastCount);
    // The card samples first..last of a step and their |counts|, which the cameras' profiles are matched against.
    struct CardSpan {
        int first;
        int last;
        int64_t firstCount;
        int64_t lastCount;
    };
    // Scans one camera back from its newest record (see SyncNextData); false while no record matches. A camera
    // that holds no profile raises "TVKKmResampler::SyncNextData::VNX0<n>First - invalid handler" with the cause.
    bool ScanCamera(int camera, const CardSpan& span, int& rangeFirst, int& rangeLast);
    // Why the camera holds no profile of the span: it sent none in this run, its first one came after the span,
    // or it gave those of the span to newer ones before they were read; and how far the processing is behind.
    std::string CameraMissText(int camera, const CardSpan& span) const;
    // How far the processing is behind the card, making a step that ends at the sample last.
    std::string BehindTheCardText(int last) const;
    // Copies one camera's range out of its ring, which the camera thread goes on writing while the record is
    // aggregated; false when the range left the ring first. A camera without a range copies nothing.
    bool CopyCameraRange(int camera, int first, int last);
    // The copy of the camera's range taken last; none when nothing was copied.
    const CDataVectorBuffer* CopiedRange(int camera) const;
    // What the card and the cameras had delivered beyond the records this step took (the model's backlog).
    void NoteBacklog(int cardLast, int vnx1Last, int vnx2Last);
    // The track position of two wheel counts (direction and offsets applied), floored to 0.1 mm.
    double PositionOfCounts(int64_t left, int64_t right) const;
public:
    // The track position of a card sample not examined: one the examination has not reached yet takes it once
    // examined, and one the card gave away unread would have taken it. Its counts come from the ring while it holds
    // the sample, else from the record noted of it (the card's newest when a command or an event was accepted); the
    // run's origin and the pauses and resumes accepted before that sample apply as the examination applies them.
    // False where neither holds the counts, where a pause or resume took effect since a sample given away (the
    // offsets of then are gone), or where the track is stepped by hand.
    bool PositionAhead(int sample, const std::vector<uint8_t>* notedRecord, double& position) const;

private:
    // A pause or resume takes effect at the sample: the track's period before it is kept as it ended.
    void BeginTrackPeriod(int sample);
    // PositionAhead of a sample at or before the last one examined.
    bool PositionPassed(int sample, const std::vector<uint8_t>* notedRecord, double& position) const;
    // The stop the core accepted in the run, with the card's record noted with it; sample -1 where none was.
    CCommandSchedule::Entry AcceptedStop() const;
    // Tells the track the stop left without steps, where its catch-up was cut short: from the end of the last step
    // made to the trolley's place at the stop, and the card samples taken since the track passed that end, those
    // taken while measuring (those taken while paused store nothing in any case). Steps pending after a jump, steps
    // past the most one sample completes at once and samples the data thread had not reached all leave track
    // unstored.
    void TellTrackNotStored();
    // The track position of the run's newest card sample, where the trolley was when the stop was accepted.
    bool PlaceAtTheStop(int runNewest, double& place) const;
    // How many of the card samples first..last (examined or given away) were taken while the track stood paused.
    int PausedSamplesAmong(int first, int last) const;
    std::string CardRangeText(int first, int64_t firstCount, int last, int64_t lastCount) const;
    std::string CameraHeldText(int camera) const;
    void SetRuntimeVariable(const std::string& name, double value);
    // Logs and notifies a warning when the supervision would stop every run: the lowest speed it can
    // compute lies above both WarnSpeed and OverSpeed.
    void WarnOfUnreachableOverSpeed();
    // The two tests of the speed supervision on a window mean (card samples per domain): fewer samples per
    // domain mean a faster trolley.
    bool IsAboveWarnSpeed(double meanSamples) const;
    bool IsAboveOverSpeed(double meanSamples) const;
    // The card samples the speed supervision counts for the step about to be made, which aggregates that many; the
    // step's end is where the next one starts. Fewer samples per step mean a faster trolley, and the card takes its
    // samples at its own frequency whether they are read or not: where the data thread lost samples of the step to
    // the card (a whole ring behind), the step aggregates only those read after the gap, and counting them would
    // read a data thread running behind as a trolley running fast. Such a step counts the card samples taken from
    // its start to its end instead, an end inside a gap where the gap puts it (CCardSampleGap::Crossing), at most
    // as many as a step aggregates.
    int StepSpeedSamples(int aggregated);

    CClock& m_clock;
    int m_direction = 1;
    bool m_firstCall = false;
    bool m_negativeReported = false;
    // The run's first card sample has not given the track its origin yet.
    bool m_originPending = false;
    // The card sample from which the track's offsets and its pause hold as they are now; kUnknownSample before the
    // run's track has its origin.
    static constexpr int kUnknownSample = std::numeric_limits<int>::max();
    int m_trackSince = kUnknownSample;
    // The run's earlier periods of the track, each as a pause or resume ended it, the oldest first: a sample the card
    // gave away unread takes the position of its period's counts.
    struct TrackPeriod {
        int since;
        CTrackCounts track;
        bool paused;
    };
    std::vector<TrackPeriod> m_trackBefore;
    // The newest card sample whose counts were read.
    int m_countsRead = -1;
    // A pause took its place from counts it noted, past the last examined: the next sample examined checks the
    // domains up to that place before the track stands still.
    bool m_checkFrozenPlace = false;
    CTrackCounts m_track;
    int m_leftCountOffset = 0;
    int m_rightCountOffset = 0;
    bool m_backtracking = false;
    bool m_manualDomainStep = false;
    bool m_debugSync = false;
    bool m_debugTrack = false;

    struct CameraCopy {
        CRingRangeCopy records;
        bool taken = false;
    };
    CameraCopy m_cameraCopies[2];
    // Why the last SyncNextData that returned false found no profile of the step, camera by camera.
    std::string m_unsyncedCause;

    // The card sample, in fractions, at which the track crossed the start of the step being made; negative until
    // the run's first sample was examined.
    double m_stepStartSample = -1.0;
    std::deque<int> m_speedWindow;
    int m_speedWindowSum = 0;
    double m_warnSpeed = 1.0;
    double m_overSpeed = 1.0;
    double m_warningThreshold = 0.0;
    double m_overSpeedThreshold = 0.0;
    double m_speedFactor = 0.0;
    bool m_warningActive = false;
};
