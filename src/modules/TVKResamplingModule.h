// Profile resampling: reduces one side's calibrated profile and its wearing array to low-resolution copies
// for display and storage. Each output point is the minimum of a group of consecutive inputs; the group
// size is input / output + 1, so the groups do not fill the output and its tail stays NaN.
#pragma once

#include "processing/DataModule.h"
#include "processing/ModuleSignalSlot.h"

#include <string>
#include <vector>

class CTVKResamplingModule : public CDataModule {
public:
    CTVKResamplingModule() = default;
    ~CTVKResamplingModule() override = default;

    void Reset() override;
    void Start() override;
    void Stop() override;
    void Process() override;

    virtual void SetSignals(const std::string& profile, const std::string& profileLow, const std::string& wearing,
                            const std::string& wearingLow);
    bool ProcessData(int recordIndex) override;
    virtual void Dump(int recordIndex);

    // Both arrays split (all y, then all z); a group's result is the coordinate-wise minimum of its points
    // that have numbers in y and z, else its first point.
    static void ReduceProfileByMinimum(int inputValueCount, double* output, int outputValueCount,
                                       const double* input);
    // A group's result is the minimum of its values after its last NaN, NaN when it ends in NaN.
    static void ReduceByMinimum(double* output, int outputCount, const double* input, int inputCount);

private:
    bool m_dump = false;
    CModuleSignalSlot<double> m_profile;
    CModuleSignalSlot<double> m_wearing;
    CModuleSignalSlot<double> m_profileLow;
    CModuleSignalSlot<double> m_wearingLow;
    // Copies of the record's arrays (record values are packed without regard to alignment), sized at start.
    std::vector<double> m_profileValues;
    std::vector<double> m_wearingValues;
    std::vector<double> m_profileLowValues;
    std::vector<double> m_wearingLowValues;
};
