// Power-rail wear calculator: from one side's calibrated laser profile, the rail's height (PowerTop), the
// position of its side (PowerSide), its inclination, the reference line from the rail's foot to its top,
// the wear profile along the rail face, the largest wear and where it lies. The geometry is the
// profile-feature analysis's; a profile in which nothing is found gives NaN, not an error.
#pragma once

#include "processing/DataModule.h"
#include "processing/ModuleSignalSlot.h"
#include "profile_analysis/PPWCOptions.h"

#include <memory>
#include <string>
#include <vector>

class C_PPWCAnalyzer;

class CPowerWearingCalculatorModule : public CDataModule {
public:
    CPowerWearingCalculatorModule();
    ~CPowerWearingCalculatorModule() override;

    void Reset() override;
    void Start() override;
    void Stop() override;
    void Process() override;

    virtual void SetSignals(const std::string& profile, const std::string& top, const std::string& side,
                            const std::string& referenceProfile, const std::string& wearing,
                            const std::string& inclination, const std::string& wearingMax,
                            const std::string& wearingMaxPoint, bool rightSide);
    virtual void SetConstants(const std::string& areaY1, const std::string& areaZ1, const std::string& areaY2,
                              const std::string& areaZ2, const std::string& referenceRailHeight,
                              const std::string& powerRailHeight);
    bool ProcessData(int recordIndex) override;
    virtual void Dump(int recordIndex, const double* profile, int pointCount, const double* wearing,
                      int wearingCount, const double* referenceProfile, double side, double top, double inclination,
                      double wearingMax, const double* wearingMaxPoint);

    const S_PPWCOptions& GetOptions() const { return m_options; }
    bool HasAnalyzer() const { return m_analyzer != nullptr; }

private:
    std::string m_areaY1Name;
    std::string m_areaZ1Name;
    std::string m_areaY2Name;
    std::string m_areaZ2Name;
    std::string m_referenceRailHeightName;
    std::string m_powerRailHeightName;
    bool m_rightSide = false;
    bool m_dump = false;
    CModuleSignalSlot<double> m_profile;
    CModuleSignalSlot<double> m_top;
    CModuleSignalSlot<double> m_side;
    CModuleSignalSlot<double> m_referenceProfile;
    CModuleSignalSlot<double> m_wearing;
    CModuleSignalSlot<double> m_inclination;
    CModuleSignalSlot<double> m_wearingMax;
    CModuleSignalSlot<double> m_wearingMaxPoint;
    S_PPWCOptions m_options;
    std::unique_ptr<C_PPWCAnalyzer> m_analyzer;
    // Copies of the record's arrays (record values are packed without regard to alignment), sized at start.
    std::vector<double> m_profileValues;
    std::vector<double> m_wearingValues;
    std::vector<double> m_referenceValues;
    std::vector<double> m_maxPointValues;
};
