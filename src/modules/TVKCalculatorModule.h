// Track calculator: the track quantities that combine several sensors of one distance step: the gaps
// between power rail and plinths on both sides, the power-rail gauge, the guide groove seen from both
// sides, the plinths' cross cant and the left height. NaN in an input (a blocked laser) propagates into
// every output that uses it.
#pragma once

#include "processing/DataModule.h"
#include "processing/ModuleSignalSlot.h"

#include <string>

class CTVKCalculatorModule : public CDataModule {
public:
    // Inputs first, then outputs, as SetSignals takes them.
    enum Slot {
        kGaugeLeft,
        kAlignmentMiddle,
        kPlinthTopLeft,
        kPlinthSideLeft,
        kPlinthSideRight,
        kGuideGrooveSide,
        kGuideGrooveWidth,
        kCantZY,
        kPlinthGapLeft,
        kPlinthGapRight,
        kPlinthCant,
        kGuideGrooveRight,
        kGuideGrooveLeft,
        kPowerGauge,
        kVK,
        kSlotCount
    };

    CTVKCalculatorModule() = default;
    ~CTVKCalculatorModule() override = default;

    void Reset() override;
    void Start() override;
    void Stop() override;
    void Process() override;

    virtual void SetSignals(const std::string& gaugeLeft, const std::string& alignmentMiddle,
                            const std::string& plinthTopLeft, const std::string& plinthSideLeft,
                            const std::string& plinthSideRight, const std::string& guideGrooveSide,
                            const std::string& guideGrooveWidth, const std::string& cantZY,
                            const std::string& plinthGapLeft, const std::string& plinthGapRight,
                            const std::string& plinthCant, const std::string& guideGrooveRight,
                            const std::string& guideGrooveLeft, const std::string& powerGauge,
                            const std::string& vk);
    virtual void SetConstants(const std::string& nominalGauge);
    bool ProcessData(int recordIndex) override;
    virtual void Dump(int recordIndex);

    double GetNominalGauge() const { return m_nominalGauge; }

private:
    std::string m_nominalGaugeName;
    double m_nominalGauge = 0.0;
    CModuleSignalSlot<double> m_slots[kSlotCount];
    bool m_dump = false;
};
