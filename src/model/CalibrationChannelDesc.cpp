/*
 * Binds a signal to its channel's linear calibration and moves (k, q) pairs between the channel
 * and two local copies, working and saved. Init resolves the signal's objects and loads both
 * copies; ApplyWorking then puts a trial pair into the channel, and RestoreSaved takes it back.
 * Access to the channel's k and q goes through ShareCalibrationTypeKQ, which fetches the
 * calibration anew on each call, so Init has to succeed first.
 */
#include "CalibrationChannelDesc.h"

#include "CalibrationTypeKQ.h"
#include "Channel.h"
#include "Signal.h"
#include "SignalDataHandler.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

void CCalibrationChannelDesc::Reset()
{
    // Clearing the signal is what disables the descriptor: without it GetCalibration gives null
    // and the k and q accessors raise.
    m_signal = nullptr;
    m_dataHandler = nullptr;
    m_commandValue = 0;
    m_workingK = 0.0;
    m_workingQ = 0.0;
    m_savedK = 0.0;
    m_savedQ = 0.0;
}

void CCalibrationChannelDesc::Init(CSignal* signal)
{
    if (signal == nullptr)
        throw ZavLogicException("CalibrationChannelDesc::Init - invalid signal handler!");
    m_signal = signal;
    const std::string symbol = signal->GetSymbol();
    m_dataHandler = signal->GetDataHandler();
    if (m_dataHandler == nullptr)
        throw ZavLogicException(
            Poco::format("CalibrationChannelDesc::Init - Signal='%s' - invalid data handler!", symbol));
    m_channel = signal->GetChannel();
    if (m_channel == nullptr)
        throw ZavLogicException(
            Poco::format("CalibrationChannelDesc::Init - Signal='%s' - signal without channel!", symbol));
    // GetCalibration reads both m_signal and m_channel, so this check has to follow their
    // assignment.
    if (GetCalibration() == nullptr)
        throw ZavLogicException(
            Poco::format("CalibrationChannelDesc::Init - Signal='%s' - invalid channel calibration handler!", symbol));
    // Comes last because it needs signal and channel; a calibration of another type than KQ is
    // refused in here.
    LoadCoefficients();
}

int CCalibrationChannelDesc::GetStateIndex() const
{
    if (m_dataBuffer == nullptr || m_dataBuffer->GetState() == nullptr)
        return -1;
    return m_dataBuffer->GetState()->IndexOf(GetSymbol());
}

std::string CCalibrationChannelDesc::GetSymbol() const
{
    return m_signal != nullptr ? m_signal->GetSymbol() : std::string();
}

std::string CCalibrationChannelDesc::GetShortcut() const
{
    return m_signal != nullptr ? m_signal->GetShortcut() : std::string();
}

std::string CCalibrationChannelDesc::GetDeviceName() const
{
    return m_channel != nullptr ? m_channel->GetDeviceName() : std::string();
}

std::string CCalibrationChannelDesc::GetChanSource() const
{
    return m_channel != nullptr ? m_channel->GetChanSource() : std::string();
}

int32_t CCalibrationChannelDesc::GetChanNum() const
{
    return m_channel != nullptr ? m_channel->GetChanNum() : 0;
}

bool CCalibrationChannelDesc::GetZero() const
{
    // Only the low byte counts: a Zero of 256 gives false, 257 gives true.
    return m_signal != nullptr && (m_signal->GetZero() & 0xFF) != 0;
}

CCalibrationType* CCalibrationChannelDesc::GetCalibration() const
{
    // Reset forgets the signal but keeps the channel: a reset descriptor calibrates nothing.
    return m_signal != nullptr && m_channel != nullptr ? m_channel->GetCalibration() : nullptr;
}

std::shared_ptr<CCalibrationTypeKQ> CCalibrationChannelDesc::ShareCalibrationTypeKQ() const
{
    // Reset forgets the signal but keeps the channel: a reset descriptor calibrates nothing.
    std::shared_ptr<CCalibrationType> calibration =
        m_signal != nullptr && m_channel != nullptr ? m_channel->ShareCalibration() : nullptr;
    // The cast of a null pointer is null again, so one check covers a missing signal, channel or
    // calibration and one of another type.
    std::shared_ptr<CCalibrationTypeKQ> kq = std::dynamic_pointer_cast<CCalibrationTypeKQ>(calibration);
    if (kq == nullptr)
        throw ZavLogicException(Poco::format(
            "CCalibrationChannelDesc::GetCalibrationTypeKQ - Signal='%s' - invalid calibration method!", GetSymbol()));
    return kq;
}

void CCalibrationChannelDesc::SetKQ(double k, double q)
{
    // The temporary shared pointer keeps the calibration alive until the call has returned, even
    // if the channel gets another one meanwhile.
    ShareCalibrationTypeKQ()->Init(k, q);
}

void CCalibrationChannelDesc::SetK(double k)
{
    ShareCalibrationTypeKQ()->InitK(k);
}

// Each call fetches the calibration by itself, so a GetK followed by a GetQ may mix two pairs;
// GetKQ reads them together.
double CCalibrationChannelDesc::GetK() const
{
    return ShareCalibrationTypeKQ()->GetK();
}

void CCalibrationChannelDesc::SetQ(double q)
{
    ShareCalibrationTypeKQ()->InitQ(q);
}

double CCalibrationChannelDesc::GetQ() const
{
    return ShareCalibrationTypeKQ()->GetQ();
}

S_KQ CCalibrationChannelDesc::GetKQ() const
{
    return ShareCalibrationTypeKQ()->GetKQ();
}

bool CCalibrationChannelDesc::ReplaceKQ(const S_KQ& expected, const S_KQ& next)
{
    return ShareCalibrationTypeKQ()->ReplaceIf(expected, next);
}

void CCalibrationChannelDesc::ApplyWorking()
{
    // The saved pair is left alone, so RestoreSaved can still undo the trial.
    SetKQ(m_workingK, m_workingQ);
}

void CCalibrationChannelDesc::RestoreSaved()
{
    // The channel is written first: if that raises, the working pair keeps its trial values.
    SetKQ(m_savedK, m_savedQ);
    m_workingK = m_savedK;
    m_workingQ = m_savedQ;
}

void CCalibrationChannelDesc::LoadCoefficients()
{
    // One pointer serves both reads, so k and q come from the same calibration object even if the
    // channel's is replaced in between.
    const std::shared_ptr<CCalibrationTypeKQ> kq = ShareCalibrationTypeKQ();
    // This also overwrites the saved pair: called after ApplyWorking, it makes the trial values
    // the ones RestoreSaved returns to.
    m_savedK = m_workingK = kq->GetK();
    m_savedQ = m_workingQ = kq->GetQ();
}
