/*
 * Looks up a signal's types, names and calibration through the signal and its channel, and
 * computes the calculated value in a record. The getters cache nothing, so a signal moved to
 * another channel is followed on the next call. Before Init and after Reset there is no signal,
 * and they answer with zero, empty, null or false.
 */
#include "SignalDataHandler.h"

#include "CalibrationType.h"
#include "Channel.h"
#include "Signal.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

void CSignalDataHandler::Reset()
{
    CDataHandler::Reset();
    m_signal = nullptr;
}

int32_t CSignalDataHandler::GetRawType() const
{
    if (m_signal == nullptr || m_signal->GetChannel() == nullptr)
        return 0;
    return m_signal->GetChannel()->GetDataType();
}

int32_t CSignalDataHandler::GetValueType() const
{
    return m_signal != nullptr ? m_signal->GetValueType() : 0;
}

std::string CSignalDataHandler::GetSymbol() const
{
    return m_signal != nullptr ? m_signal->GetSymbol() : std::string();
}

std::string CSignalDataHandler::GetChannelName() const
{
    if (m_signal == nullptr || m_signal->GetChannel() == nullptr)
        return "";
    return m_signal->GetChannel()->GetName();
}

std::string CSignalDataHandler::GetThirdName() const
{
    return GetSymbol();
}

void CSignalDataHandler::Init(int32_t rawOffset, uint32_t rawSize, int32_t valueOffset, uint32_t valueSize,
                              CSignal* signal)
{
    // Checked before anything is stored, so a refused call leaves the handler as it was.
    if (signal == nullptr)
        throw ZavCfgException("SignalDataHandler::Init - unknown signal");
    m_signal = signal;
    CDataHandler::Init(rawOffset, rawSize, valueOffset, valueSize);
}

CCalibrationType* CSignalDataHandler::GetCalibration() const
{
    if (m_signal == nullptr || m_signal->GetChannel() == nullptr)
        return nullptr;
    return m_signal->GetChannel()->GetCalibration();
}

bool CSignalDataHandler::GetCalibrateFlag() const
{
    return m_signal != nullptr && m_signal->GetCalibrateFlag();
}

// The AndMask applies only on the path without calibration. The calibrate flag is not consulted
// here.
void CSignalDataHandler::CalibrateSignal(CDataVector& record)
{
    CCalibrationType* calibration = GetCalibration();
    if (calibration == nullptr) {
        // Source and target are the same record and handler; conversion comes first because the
        // mask works on its result.
        DataTypeInfo::Convert(*this, record, *this, record);
        const int32_t andMask = m_signal != nullptr ? m_signal->GetAndMask() : -1;
        if (andMask >= 0)
            DataTypeInfo::MaskBits(record, static_cast<int64_t>(andMask), *this);
        return;
    }
    try {
        calibration->ToReal(GetValueAddress(record.GetData()), GetValueSize(), GetValueType(),
                            GetRawAddress(record.GetData()), GetRawSize(), GetRawType());
    } catch (const ZavException& e) {
        // Adds the symbol to the message and keeps the original exception nested.
        throw ZavConvertException(
            Poco::format("SignalDataHandler::CalibrateSignal(%s) - calibrate error.", GetSymbol()), e);
    }
}
