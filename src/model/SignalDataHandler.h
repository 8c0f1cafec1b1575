// The data handler of one signal: its types come from the signal and the signal's channel, and it
// calibrates the signal's raw value into its calculated value inside one record. The signal owns it.
#pragma once

#include "core/DataHandler.h"

#include <cstdint>
#include <string>

class CCalibrationType;
class CDataVector;
class CSignal;

class CSignalDataHandler : public CDataHandler {
public:
    void Reset() override;

    // The raw data type of the signal's channel; 0 without channel.
    int32_t GetRawType() const override;
    int32_t GetValueType() const override;
    std::string GetSymbol() const override;
    // The name of the signal's channel; empty without channel.
    std::string GetChannelName() const override;
    std::string GetThirdName() const override;

    // Raises ZavCfgException "SignalDataHandler::Init - unknown signal" for a null signal.
    virtual void Init(int32_t rawOffset, uint32_t rawSize, int32_t valueOffset, uint32_t valueSize,
                      CSignal* signal);
    virtual CSignal* GetSignal() const { return m_signal; }
    // The calibration of the signal's channel; null without signal, channel or calibration.
    virtual CCalibrationType* GetCalibration() const;
    virtual bool GetCalibrateFlag() const;
    // Fills the calculated value from the raw value of the same record: through the channel's calibration,
    // or, without one, by plain conversion masked with the signal's AndMask.
    virtual void CalibrateSignal(CDataVector& record);

private:
    using CDataHandler::Init;

    CSignal* m_signal = nullptr;
};
