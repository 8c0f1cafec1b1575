// The resampler of the point-measurement domain. It waits until the run-time variable
// "PointMeasurementTrigger" becomes positive, then counts card samples from the one at which it saw the
// trigger; when the count reaches the domain step (100 samples) it makes one record from those card
// samples, the newest camera records and the newest GPS record, stores the main measurement's current track
// distance as the record's resampling signal ("pmln"), sets the trigger back to "0" and waits again.
// Domains follow each other over the whole run, so a record's domain value counts the card samples of all
// point measurements since the start.
#pragma once

#include "DeviceResampler.h"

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

    // The run stops: the card samples that a requested point measurement still waits for no longer come. The
    // next Process that finds no record to make the usual way makes the request's record from the samples
    // held since the request (the newest one when none came after it), so that an accepted request is stored.
    void CompleteRequestAtStop() { m_completeAtStop = true; }
    bool Process() override;

    bool IsArmed() const { return m_armed; }
    int GetTriggerSample() const { return m_triggerSample; }

protected:
    double SampleDomainValue(int sampleIndex) override;
    // Each camera's newest record and at most 100 before it, whatever their time; -1 to -1 when empty.
    bool SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First, int& vnx2Last) override;

    bool AcceptSample(int sampleIndex) override;
    int AlignmentWindow() const override { return 100; }
    void StartRun() override;
    void OnDomainCreated() override;
    void TransferDevices(int first, int last, CDataVector& record) override;
    double ResamplingSignalValue() const override;

private:
    bool IsRequested();
    // The record of the request from the samples held; false when no request waits or no sample is held.
    bool CompleteHeldRequest();

    std::string m_triggerVariable;
    bool m_completeAtStop = false;
    int m_triggerSample = 0;
    bool m_armed = false;
};
