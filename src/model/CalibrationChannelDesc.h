// The calibration core's handle on one measuring-card channel under calibration: it ties a signal to its
// data handler, its channel and the channel's linear (k, q) calibration, keeps the pair under trial and
// the pair found when it was set up, and knows the buffer in which the signal's values arrive. Only KQ
// channels can be calibrated this way; the descriptor takes no lock (the channel calibration serialises).
#pragma once

#include "CalibrationTypeKQ.h"

#include <cstdint>
#include <memory>
#include <string>

class CCalibrationType;
class CChannel;
class CDataVectorBuffer;
class CSignal;
class CSignalDataHandler;

class CCalibrationChannelDesc {
public:
    CCalibrationChannelDesc() = default;
    virtual ~CCalibrationChannelDesc() = default;
    CCalibrationChannelDesc(const CCalibrationChannelDesc&) = delete;
    CCalibrationChannelDesc& operator=(const CCalibrationChannelDesc&) = delete;

    // Clears signal, handler, calibration, command value and the four coefficients; the channel and the
    // data buffer stay.
    virtual void Reset();
    // Takes the signal's handler, channel and calibration, then loads the coefficients. Each missing item
    // raises its ZavLogicException; a calibration that is not KQ raises "invalid calibration method!".
    virtual void Init(CSignal* signal);
    virtual void SetDataBuffer(CDataVectorBuffer* buffer) { m_dataBuffer = buffer; }
    virtual CDataVectorBuffer* GetDataBuffer() const { return m_dataBuffer; }
    // The index of the signal in the buffer's written-range state; -1 without buffer.
    virtual int GetStateIndex() const;
    virtual std::string GetSymbol() const;
    virtual std::string GetShortcut() const;
    virtual std::string GetSignalSymbol() const { return GetSymbol(); }
    virtual std::string GetDeviceName() const;
    virtual std::string GetChanSource() const;
    virtual int32_t GetChanNum() const;
    // The low byte of the signal's Zero, as a flag.
    virtual bool GetZero() const;
    virtual CSignal* GetSignal() const { return m_signal; }
    virtual CChannel* GetChannel() const { return m_channel; }
    virtual CSignalDataHandler* GetDataHandler() const { return m_dataHandler; }
    // The channel's calibration as it is now: loading cfg_zav.xml again replaces a channel's calibration
    // object, so none is kept here.
    virtual CCalibrationType* GetCalibration() const;
    // Stored for the channel calibration, which alone gives it a meaning.
    virtual void SetCommandValue(int32_t value) { m_commandValue = value; }
    virtual int32_t GetCommandValue() const { return m_commandValue; }
    // k and q of the channel's calibration itself.
    virtual void SetKQ(double k, double q);
    // k and q of one calibration of the channel, as one pair: a reload of the configuration that replaces the
    // calibration, or a command that sets it, meanwhile gives the pair before it or after it.
    S_KQ GetKQ() const;
    // The next pair, only where the channel still holds the expected one (no command set it since); whether it
    // took it.
    bool ReplaceKQ(const S_KQ& expected, const S_KQ& next);
    // The new k or q beside the other as the channel holds it then, as one step.
    virtual void SetK(double k);
    virtual double GetK() const;
    virtual void SetWorkingK(double k) { m_workingK = k; }
    virtual double GetWorkingK() const { return m_workingK; }
    virtual double GetSavedK() const { return m_savedK; }
    virtual void SetQ(double q);
    virtual double GetQ() const;
    virtual void SetWorkingQ(double q) { m_workingQ = q; }
    virtual double GetWorkingQ() const { return m_workingQ; }
    virtual double GetSavedQ() const { return m_savedQ; }
    // Puts the working pair into the channel.
    virtual void ApplyWorking();
    // Puts the saved pair back into the channel and makes it the working pair again.
    virtual void RestoreSaved();
    // Saved and working pair := the channel's k and q.
    virtual void LoadCoefficients();

private:
    // The channel's calibration as KQ, held: the data thread's reload of the configuration replaces it while
    // a GUI connection reads k and q. Otherwise raises ZavLogicException
    // "CCalibrationChannelDesc::GetCalibrationTypeKQ - Signal='%s' - invalid calibration method!".
    std::shared_ptr<CCalibrationTypeKQ> ShareCalibrationTypeKQ() const;

    CSignal* m_signal = nullptr;
    CChannel* m_channel = nullptr;
    CSignalDataHandler* m_dataHandler = nullptr;
    CDataVectorBuffer* m_dataBuffer = nullptr;
    int32_t m_commandValue = 0;
    double m_workingK = 0.0;
    double m_workingQ = 0.0;
    double m_savedK = 0.0;
    double m_savedQ = 0.0;
};
