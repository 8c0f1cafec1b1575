// The resampler of the point-measurement domain. It waits until the run-time variable
// "PointMeasurementTrigger" becomes positive, then counts card samples from T, the first one the card took at
// or after the request; when the count reaches the domain step (100 samples) it takes one record from the card
// samples T-1 to T+99, the newest camera records and the newest GPS record, stores the track position of T as
// the record's resampling signal ("pmln"), sets the trigger back to "0" and waits again. A stop before the count
// is reached takes the record of T-1 to the newest sample. The data thread may see the trigger only after it has
// read samples the card took before T: they are not counted.
// The record is taken while the card holds the window's samples, also during a pause, and stored once the pause
// has ended and the distance resampler has examined T (CPointMeasurementWindow).
// Domains follow each other over the whole run, so a record's domain value counts the card samples of all
// point measurements since the start.
#pragma once

#include "DeviceResampler.h"
#include "PointMeasurementWindow.h"

#include <atomic>

class CTVKCntResampler : public CDeviceResampler {
public:
    // A camera range holds the newest record and at most this many before it.
    static constexpr int kCameraRecordsBack = 100;

    CTVKCntResampler();

    // The wheel signals (card record, output record) of both sides, validated at Start only, and the
    // trigger variable.
    virtual void SetTriggerSignals(const std::string& leftSource, const std::string& leftOutput,
                                   const std::string& rightSource, const std::string& rightOutput,
                                   const std::string& triggerVariable);

    // A point measurement is requested now, on the requesting thread, before the trigger is set: the card
    // samples from the next one on are the request's. A request accepted while no run goes notes none: every
    // sample of the next run comes after it.
    void NoteRequest();
    void NoteRequestBeforeRun() { m_requestSample.store(-1); }
    // The run-time variable that holds the text asked for with the request ("PointMeasurementEvent"): a point
    // measurement whose window the card gave away unread is told by it.
    void SetRequestVariable(const std::string& name) { m_requestVariable = name; }
    // Whether the runs from the next start on take requests. A replay has no devices to take a point
    // measurement with: the card samples it replays were stored by another run, and a request waits on for a
    // measurement.
    void SetTakesRequests(bool takes) { m_takesRequests = takes; }
    // The run stops: the card samples that a requested point measurement still waits for no longer come. The
    // next Process stores a record taken already; one that finds no record to make the usual way makes the
    // request's record from T-1 to the newest sample; when the card took none after the request, from its newest
    // sample alone, the one at the run's last position, where the request's event is placed.
    void CompleteRequestAtStop()
    {
        m_completeAtStop = true;
        m_stopping = true;
    }
    bool Process() override;
    // A taken record that waits for its window's position waits for the distance resampler, not for the card.
    bool IsBehind() const override;
    // A pause holds a taken record back from the moment the data thread takes it to the moment it takes the
    // resume: the record's place comes from the distance resampler, which takes each at its own card sample.
    void Pause() override { SetPaused(true); }
    void Resume() override { SetPaused(false); }
    bool PausesAtTheCommandSamples() const override { return false; }

    bool IsArmed() const { return m_armed; }
    int GetTriggerSample() const { return m_triggerSample; }

protected:
    double SampleDomainValue(int sampleIndex) override;
    // Each camera's newest record and at most 100 before it, whatever their time; -1 to -1 when empty.
    bool SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First, int& vnx2Last) override;

    bool AcceptSample(int sampleIndex) override;
    // A window completed during a pause is taken at once, while the card holds its samples.
    bool CompletesWhilePaused() const override { return true; }
    int AlignmentWindow() const override { return 100; }
    // Card samples that left the ring unexamined are told lost only where a window needed them, when its record is
    // taken.
    bool UpdateBufferCursors() override;
    // Takes the window's record, if not yet taken, and stores it when it may be.
    bool DomainCreate(CDataVectorBuffer* buffer, int first, int last, int kind, bool mark) override;
    // Stores the window's taken record in the output.
    bool TransferProcess(CDataVectorBuffer* buffer, int first, int last, int kind, bool mark) override;
    // A window's record is its own when it starts within the window: a record the card's lap moved past the
    // window's last sample holds none of the window's own samples (one that begins inside it holds some).
    bool HoldsOwnSamples(int first, int ownLast) const override;
    void StartRun() override;
    void OnDomainCreated() override;
    void TakeCompletedSamples(int sample, int oldest, int completed, double value) override;
    void TransferDevices(int first, int last, CDataVector& record) override;
    double ResamplingSignalValue() const override;
    // A record made of samples after its window, or placed at a sample after it, is told at once, naming the
    // request by its text.
    void OnRecordMade(bool ownSamples, int first, int last) override;

private:
    bool IsRequested();
    // The card index of the first sample taken at or after the request; -1 when every sample held is.
    int RequestSample() const;
    // The point measurement counts from this sample on, and its record starts at the sample before it.
    void Arm(int triggerSample);
    // The request's record: the card sample before T and the step's samples from T on, up to newest.
    void TakeRequestWindow(int newest);
    // The record of the request from the samples held; false when no request waits or no sample is held.
    bool CompleteHeldRequest();
    // Fills the window's record from the samples first..last the card still holds, or the nearest after them.
    void TakeWindow(int first, int last, int kind);
    // Stores the taken record once it may be (StoresNow); false while it waits.
    bool StoreWindow();
    // Notes the track position of the window's position sample in the window once the distance resampler has
    // examined it (or one after it, where the card gave it away unexamined).
    void NoteWindowPosition();
    // Whether the taken record may be stored: at a stop; otherwise outside a pause, once the window's position is
    // noted.
    bool StoresNow() const;
    // Where a window's position came from.
    enum class PositionSource {
        Own,          // its position sample's, or the model's distance without a distance resampler
        LaterSample,  // the distance resampler never examined its sample: the nearest one examined after it
        RunEnd,       // a stop came before the distance resampler got to it: the run's last position
    };
    // The track position of the window: that of its position sample as noted; at a stop where the distance
    // resampler got no further, the run's last position; without a distance resampler, the model's distance.
    double WindowPosition(PositionSource& source) const;
    // Tells the operator a position that is not the window's own.
    void TellPositionNotItsOwn();
    // The text the request was asked with ("pole 17"), in quotes.
    std::string RequestName() const;

    std::string m_triggerVariable;
    std::string m_requestVariable;
    bool m_completeAtStop = false;
    // From the stop's completion to the next start: a taken record is stored whatever it waits for.
    bool m_stopping = false;
    CPointMeasurementWindow m_window;
    // The position the stored record was given, and where it came from.
    double m_storedPosition = 0.0;
    PositionSource m_storedPositionSource = PositionSource::Own;
    int m_triggerSample = 0;
    bool m_armed = false;
    bool m_takesRequests = true;
    // Written by the requesting thread, read by the data thread once it sees the trigger.
    std::atomic<int> m_requestSample{-1};
};
