// The trolley's auto-calibration: every calibrated signal of the run is zeroed except the three it lists
// (the left gauge sensor and both plinth side sensors), whose q is instead shifted by the mean deviation
// that the reference signal (the middle alignment sensor) showed during the run. Its report lists the
// committed channels only.
#pragma once

#include "AutoCalibrationModule.h"

#include <string>
#include <vector>

class CTVKAutoCalibrationModule : public CAutoCalibrationModule {
public:
    CTVKAutoCalibrationModule() = default;
    ~CTVKAutoCalibrationModule() override = default;

    virtual void SetSignals(const std::string& reference, const std::string& gauge, const std::string& leftPlinthSide,
                            const std::string& rightPlinthSide);
    void CreateCalibratedChannelList() override;
    // The three listed signals and the reference.
    std::vector<std::string> RequiredSymbols() const override;
    bool IsToCalibrate(const CSignal& signal, int pass) override;
    void ComputeChannel(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor) override;
    virtual void ComputeRelative(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor);

    const std::string& GetListText() const { return m_listText; }

private:
    std::string m_referenceName;
    std::string m_gaugeName;
    std::string m_rightPlinthSideName;
    std::string m_leftPlinthSideName;
    std::string m_listText;
};
