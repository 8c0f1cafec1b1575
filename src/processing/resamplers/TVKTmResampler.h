// The resampler of the calibration core: one record of the main data vector from every card sample,
// whether the trolley moves or not. Its domains count card samples (a sample's value is its index times
// the step), so the channel calibration module sees the card's channels at the card's own rate. A record
// holds the card's channels only: its camera and GPS parts stay zero.
#pragma once

#include "DeviceResampler.h"

class CTVKTmResampler : public CDeviceResampler {
public:
    CTVKTmResampler();

    // Tells the steps the data thread had not made when the stop closed the run.
    void Stop() override;

    // The wheel signals, named alike in the card record and in the output record.
    virtual void SetIrcSignals(const std::string& left, const std::string& right);
    // One record of a single card sample into the GUI online buffer, when one is set.
    virtual void TransferGuiData(int sample, int kind);

protected:
    double SampleDomainValue(int sampleIndex) override;
    // The data model's distance follows every card sample, also while paused.
    void SetTrackPosition(double value, int64_t domainIndex, double domainStart) override;
    void PublishVariables() override;
    int AlignmentWindow() const override { return 50; }
    // A calibration run has no track: a stretch is told by the card samples of its steps and their time in the
    // run ("of the card samples 3503 to 3508 (6 steps, 14.01 s to 14.03 s into the run)").
    std::string StretchText(const CLaterSampleStretch::Stretch& stretch) const override;

private:
    // The steps that samples examined completed but the stop left unmade (pending after a jump, or past the most
    // one sample completes at once).
    int StepsCompletedNotMade(int runNewest) const;
    // The steps from the first one not made to the run's newest card sample: those the samples examined completed,
    // and those of the samples not reached taken while measuring, told; samples taken while paused make none.
    void TellStepsNotMade(int runNewest);
};
