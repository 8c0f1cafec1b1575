// Laser blocking of the power-rail sensors: while the laser of one side is off, that side's sensor
// readings (left: the gauge sensor; right: the three alignment sensors) are not taken as valid. The module
// copies each reading into its blocked twin signal, or writes NaN there while the side's laser is off, so
// that later modules and the saved measurement see an invalid value instead of a reading taken blind.
#pragma once

#include "processing/DataModule.h"
#include "processing/ModuleSignalSlot.h"

#include <string>

class CTVKLaserBlockModule : public CDataModule {
public:
    CTVKLaserBlockModule() = default;
    ~CTVKLaserBlockModule() override = default;

    void Reset() override;
    void Start() override;
    void Stop() override;
    void Process() override;
    // The one module that answers the pair as it was set.
    int32_t GetPairSecond() const override { return m_pairSecond; }
    int32_t GetPairFirst() const override { return m_pairFirst; }

    virtual void SetSignals(const std::string& leftOff, const std::string& gaugeIn, const std::string& gaugeOut,
                            const std::string& rightOff, const std::string& frontIn, const std::string& frontOut,
                            const std::string& middleIn, const std::string& middleOut, const std::string& rearIn,
                            const std::string& rearOut);
    bool ProcessData(int recordIndex) override;
    virtual void Dump(int recordIndex);

private:

    CModuleSignalSlot<signed char> m_leftOff;
    CModuleSignalSlot<double> m_gaugeIn;
    CModuleSignalSlot<signed char> m_rightOff;
    CModuleSignalSlot<double> m_frontIn;
    CModuleSignalSlot<double> m_middleIn;
    CModuleSignalSlot<double> m_rearIn;
    CModuleSignalSlot<double> m_gaugeOut;
    CModuleSignalSlot<double> m_frontOut;
    CModuleSignalSlot<double> m_middleOut;
    CModuleSignalSlot<double> m_rearOut;
    bool m_dump = false;
};
