/*
 * Zeroes the channels of a run and shifts the listed ones by what the reference showed. The names
 * from SetSignals decide which channels are relative and in which pass each is computed, so they
 * have to be set before the channel list is built. The shift is worked out from the reference's
 * new q, so the reference has to be computed before the listed channels.
 */
#include "TVKAutoCalibrationModule.h"

#include "Calibration.h"
#include "CalibrationModuleChannel.h"

#include "model/CalibrationChannelDesc.h"
#include "model/Signal.h"

#include <Poco/Format.h>

void CTVKAutoCalibrationModule::SetSignals(const std::string& reference, const std::string& gauge,
                                           const std::string& leftPlinthSide, const std::string& rightPlinthSide)
{
    m_referenceName = reference;
    m_gaugeName = gauge;
    m_leftPlinthSideName = leftPlinthSide;
    m_rightPlinthSideName = rightPlinthSide;
    m_listText = gauge + "|" + leftPlinthSide + "|" + rightPlinthSide;
    SetReportCommittedOnly(true);
}

void CTVKAutoCalibrationModule::CreateCalibratedChannelList()
{
    CAutoCalibrationModule::CreateCalibratedChannelList();
    CCalibration* calibration = GetCalibration();
    Signal(calibration->GetCalibChannelDesc(m_gaugeName), 1, kRelative);
    Signal(calibration->GetCalibChannelDesc(m_rightPlinthSideName), 1, kRelative);
    Signal(calibration->GetCalibChannelDesc(m_leftPlinthSideName), 1, kRelative);
    // Only to fail the start when the reference has no descriptor.
    calibration->GetCalibChannelDesc(m_referenceName);
}

std::vector<std::string> CTVKAutoCalibrationModule::RequiredSymbols() const
{
    return {m_gaugeName, m_rightPlinthSideName, m_leftPlinthSideName, m_referenceName};
}

// Pass 0 takes the unlisted channels, the reference among them unless its name occurs in the list
// text; pass 1 takes the listed ones, which need the reference's new q. Any other pass takes none.
bool CTVKAutoCalibrationModule::IsToCalibrate(const CSignal& signal, int pass)
{
    const bool listed = m_listText.find(signal.GetSymbol()) != std::string::npos;
    if (pass == 0)
        return !listed;
    if (pass == 1)
        return listed;
    return false;
}

void CTVKAutoCalibrationModule::ComputeChannel(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor)
{
    if (descriptor.GetCommandValue() != kZeroing)
        ComputeRelative(channel, descriptor);
    else
        ComputeZero(channel, descriptor);
}

void CTVKAutoCalibrationModule::ComputeRelative(CCalibrationModuleChannel& channel,
                                                CCalibrationChannelDesc& descriptor)
{
    (void)channel;
    CCalibrationChannelDesc* reference = nullptr;
    // A channel that is not found and a failed descriptor lookup end in the same exception below.
    if (FindChannel(m_referenceName) != nullptr) {
        try {
            reference = GetCalibration()->GetCalibChannelDesc(m_referenceName);
        } catch (const Poco::Exception&) {
            reference = nullptr;
        }
    }
    if (reference == nullptr)
        throw ZavDataModuleException(Poco::format("Invalid Channel='%s' handler!", m_referenceName), 1);
    // The reference's mean reading over the run in calibrated units, as far as its truncated new q gives it.
    const double delta = (reference->GetWorkingQ() - reference->GetSavedQ()) * reference->GetWorkingK();
    const double sign = descriptor.GetSymbol() == m_leftPlinthSideName ? -1.0 : 1.0;
    const double oldK = descriptor.GetSavedK();
    // Dividing by the channel's own k turns delta back into q; with k 0 the q is left alone. If
    // the reference's q goes from 2.0 to 2.5 at k 4, delta is 2: a channel with k 0.5 moves by 4,
    // the left plinth side by -4.
    if (descriptor.GetSignal() != nullptr && descriptor.GetSignal()->GetZero() == 1 && oldK != 0.0)
        descriptor.SetWorkingQ(sign * delta / oldK + descriptor.GetSavedQ());
}
