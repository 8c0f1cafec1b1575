// Auto-calibration: re-determines the zero points of the measuring card's sensors from a measurement run
// started in the measurement mode autoCalibration. During the run it sums the raw readings of every
// KQ-calibrated signal of the module's buffer; when the run stops it computes a new q for each (the
// truncated mean reading, so that the signal reads zero over the stretch), commits the signals whose Zero
// attribute is 1 and reverts the others, writes a report and a result file and asks the operator whether
// cfg_zav.xml is to take the result. In continuous measurement it only steps over the records.
#pragma once

#include "processing/DataModule.h"

#include <memory>
#include <string>
#include <vector>

class CCalibration;
class CCalibrationChannelDesc;
class CCalibrationModuleChannel;
class CSignal;

class CAutoCalibrationModule : public CDataModule {
public:
    // Value of the measurement mode that the GUI's start command sets for an auto-calibration run.
    static constexpr int32_t kAutoCalibrationMode = 2;
    // Correction kinds kept in each descriptor.
    static constexpr int32_t kZeroing = 0;
    static constexpr int32_t kRelative = 1;

    CAutoCalibrationModule();
    ~CAutoCalibrationModule() override;

    void Reset() override;
    void Start() override;
    void Stop() override;
    void Process() override;

    virtual std::string GetReport() const { return m_report; }
    // Why a run in the measurement mode autoCalibration could not start with the configuration as it is (the
    // signals it needs that cfg_zav.xml does not calibrate linearly, and how to add them); empty when it can.
    // Asked before such a start is accepted, so that a refused start changes nothing.
    std::string WhyItCannotStart();
    bool ProcessData(int recordIndex) override;
    virtual void CreateCalibratedChannelList();
    // The signals a run cannot do without: each needs a linear calibration in the segment's used calibration.
    virtual std::vector<std::string> RequiredSymbols() const { return {}; }
    virtual bool Signal(CCalibrationChannelDesc* descriptor, int pass, int32_t kind);
    virtual bool IsToCalibrate(const CSignal& signal, int pass);
    virtual void ComputeAll();
    virtual void ComputeChannel(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor);
    virtual void WriteResult();
    virtual bool IsAccepted(const CSignal& signal);
    virtual bool CommitOrRevert(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor,
                                std::string& row);
    virtual void ClearChannels();
    virtual void ComputeZero(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor);
    virtual std::string WriteHtmlReport();
    virtual std::string WriteHtmlRow(const std::string& symbol, double oldK, double oldQ, double k, double q);
    virtual std::string WriteHtmlEnd();
    virtual void Dump(int recordIndex, const std::string& text);

    CCalibration* GetCalibration() const { return m_calibration.get(); }
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    CCalibrationModuleChannel* GetChannel(int position) const;
    // The channel whose name equals the symbol, null when none.
    CCalibrationModuleChannel* FindChannel(const std::string& symbol) const;

    // A q is shown and stored as a whole raw count, truncated toward zero; NaN and values beyond the
    // 32-bit range give the lowest value, as the x86 conversion does.
    static int32_t TruncateToInt32(double value);

protected:
    void SetReportCommittedOnly(bool committedOnly) { m_reportCommittedOnly = committedOnly; }

private:
    std::unique_ptr<CCalibration> m_calibration;
    std::vector<std::unique_ptr<CCalibrationModuleChannel>> m_channels;
    size_t m_channelCapacity = 0;
    std::string m_report;
    // Set by a Start that completed, cleared by the Stop that follows it.
    bool m_started = false;
    bool m_dump = false;
    bool m_reportCommittedOnly = false;
};
