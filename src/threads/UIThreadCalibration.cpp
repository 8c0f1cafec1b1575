// The calibration core's side of the GUI connection: starting and stopping the calibration of a segment,
// and the descriptions and live channel values that the calibration status carries.
#include "UIThread.h"

#include "core/ExceptionChain.h"
#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/TextFormat.h"
#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationCommand.h"
#include "model/CalibrationDescription.h"
#include "model/DataModel.h"
#include "model/SignalDataHandler.h"
#include "modules/Calibration.h"

#include <Poco/Format.h>
#include <Poco/Message.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

// What the GUI shows for a channel whose card has not delivered a record yet.
const double kNoRecordCalibratedValue = 0.1;

}  // namespace

void CUIThread::ProcessCommandStartCalibration()
{
    // The calibration takes its name, date and note from the segment's calibration entry; the requested
    // name is only logged.
    const std::string& segment = m_commandStartCalibration.segment();
    LogWithId(Poco::format("CmdStartCalibration, Segment= %s', Calibration='%s'", segment,
                           m_commandStartCalibration.calibration()),
              Poco::Message::PRIO_INFORMATION);
    // The new calibration replaces the current one only together with the accepted start, when no run uses
    // the current one. A segment the configuration lacks replaces nothing and requests nothing: its error
    // leaves the handler before any reply and ends the connection.
    std::string error;
    ChangeSystemStateCarrying(SystemState::HwStart, error, [&] { m_dataModel->CreateCalibration(segment); });
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessCommandStopCalibration()
{
    SendStateCommandReply(SystemState::Stop);
}

void CUIThread::ProcessSetKQCommand()
{
    const std::string error = SetKQ(m_setKQCommand);
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessComputeKCommand()
{
    const std::string error = ComputeK(m_computeKCommand);
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessComputeQCommand()
{
    const std::string error = ComputeQ(m_computeQCommand);
    SendSuccessResponse(error.empty(), error);
}

void CUIThread::ProcessCommandSaveCfgZav()
{
    const std::string error = ProcessCalibSaveCfgZav(m_commandSaveCfgZav);
    SendSuccessResponse(error.empty(), error);
}

std::string CUIThread::SetKQ(const zav::protobuf::SetKQCommand& command)
{
    const std::shared_ptr<CCalibration> calibration = m_dataModel->ShareCalibration();
    if (calibration == nullptr)
        return NoCalibrationToTake("UIThread::SetKQ", CalibrationCommand::SetKQCommand, command.symbol());
    // A coefficient the GUI leaves out, or gives as NaN, stays as it is: the module reads NaN as "not
    // given". An infinite one would make every record of the channel infinite.
    const double notGiven = std::numeric_limits<double>::quiet_NaN();
    const double k = command.has_k() ? command.k() : notGiven;
    const double q = command.has_q() ? command.q() : notGiven;
    if (std::isinf(k) || std::isinf(q))
        return Poco::format("UIThread::SetKQ - Signal='%s', k='%s', q='%s' - k and q must be finite numbers!",
                            command.symbol(), TextFormat::FormatDouble(k), TextFormat::FormatDouble(q));
    // A q that cfg_zav.xml cannot carry is refused now, not at the save.
    const std::string qFault = CCalibration::QFault(q);
    if (!qFault.empty())
        return Poco::format("UIThread::SetKQ - Signal='%s', %s", command.symbol(), qFault);
    return calibration->AddCommand(CalibrationCommand::SetKQCommand, command.symbol(), k, q, "");
}

std::string CUIThread::ComputeK(const zav::protobuf::ComputeKCommand& command)
{
    return QueueComputeCommand(CalibrationCommand::ComputeKCommand, "UIThread::ComputeK", command.symbol(),
                               command.value());
}

std::string CUIThread::ComputeQ(const zav::protobuf::ComputeQCommand& command)
{
    return QueueComputeCommand(CalibrationCommand::ComputeQCommand, "UIThread::ComputeQ", command.symbol(),
                               command.value());
}

std::string CUIThread::QueueComputeCommand(int32_t kind, const std::string& operation, const std::string& symbol,
                                           double reference)
{
    const std::shared_ptr<CCalibration> calibration = m_dataModel->ShareCalibration();
    if (calibration == nullptr)
        return NoCalibrationToTake(operation, kind, symbol);
    // A reference that is no finite number cannot give a finite k or q.
    if (!std::isfinite(reference))
        return Poco::format("%s - Signal='%s', value='%s' - the reference value must be a finite number!", operation,
                            symbol, TextFormat::FormatDouble(reference));
    return calibration->AddCommand(kind, symbol, reference, 0.0, "");
}

std::string CUIThread::NoCalibrationToTake(const std::string& operation, int32_t kind, const std::string& symbol)
{
    // Nothing would carry the command out, and the first calibration's start sets the channels from cfg_zav.xml:
    // accepted, it would be lost unseen.
    return Poco::format("%s - Command='%s', Signal='%s' - no calibration has started, start one to set or compute "
                        "coefficients!",
                        operation, CalibrationCommandToText(kind), symbol);
}

std::string CUIThread::ProcessCalibSaveCfgZav(const zav::protobuf::CommandSaveCfgZav&)
{
    const std::shared_ptr<CCalibration> calibration = m_dataModel->ShareCalibration();
    if (calibration == nullptr)
        return "";
    // The GUI's file name is not used: the mode's own cfg_zav.xml is written. A save that failed is refused
    // with its cause, so the operator does not take the coefficients for stored.
    try {
        const std::string path = m_dataModel->GetCfgZavPath();
        calibration->SaveCfgZav(path, path);
    } catch (const Poco::Exception& exception) {
        LogException("UIThread::ProcessCalibSaveCfgZav - error", exception);
        // Every cause down to the system's reason: "no space", "read-only", the entry that is no file.
        return ExceptionMessageChain(exception);
    } catch (const std::exception& exception) {
        const std::string reason = std::string("UIThread::ProcessCalibSaveCfgZav - error - ") + exception.what();
        LogWithId(reason, Poco::Message::PRIO_ERROR);
        return reason;
    }
    return "";
}

void CUIThread::FillSegmentDescription(zav::protobuf::CalibrationCoreStateIdle& state)
{
    // One list, of one configuration: the data thread's reload of cfg_zav.xml publishes the next one whole.
    const std::shared_ptr<const CSegmentCalibrations> calibrations = m_dataModel->ShareSegmentCalibrations();
    if (calibrations == nullptr)
        return;
    for (const CCalibrationDescription& calibration : *calibrations)
        FillCalibrationList(calibration, *state.add_segmentdescriptions());
}

void CUIThread::FillCalibrationList(const CCalibrationDescription& calibration,
                                    zav::protobuf::SegmentDescription& description)
{
    description.set_name(calibration.segmentName);
    DescribeCalibration(calibration, *description.add_calibrationlists());
}

void CUIThread::FillChannelDescriptions(CCalibration& calibration,
                                        zav::protobuf::CalibrationListDescription& description)
{
    // Read from the copy the calibration made when it was set up, not from the signals and channels, which
    // the next reload of the configuration rewrites.
    DescribeCalibration(calibration.GetDescription(), description);
}

void CUIThread::DescribeCalibration(const CCalibrationDescription& calibration,
                                    zav::protobuf::CalibrationListDescription& description)
{
    description.set_name(calibration.calibrationName);
    description.set_date(calibration.date);
    description.set_note(calibration.note);
    for (const CCalibrationChannelDescription& channel : calibration.channels) {
        zav::protobuf::BRXChannelDescription* entry = description.add_brxchanneldescriptions();
        entry->set_symbol(channel.symbol);
        entry->set_shortcut(channel.shortcut);
        entry->set_name(channel.symbol);
        entry->set_device(channel.device);
        entry->set_source(channel.source);
        entry->set_channelnumber(channel.channelNumber);
        entry->set_zero(channel.zero);
    }
}

void CUIThread::FillChannelValues(CCalibrationChannelDesc& channel, zav::protobuf::BRXChannelValue& value)
{
    value.set_symbol(channel.GetSymbol());
    // k and q come from one calibration of the channel, held while they are read as one pair: a reload of the
    // configuration may replace it, a command may set it meanwhile.
    const S_KQ kq = channel.GetKQ();
    value.set_k(kq.k);
    value.set_q(kq.q);
    CDataVectorBuffer* buffer = channel.GetDataBuffer();
    CSignalDataHandler* handler = channel.GetDataHandler();
    // The newest record is held while it is read: the data thread goes on filling the ring.
    std::optional<CDataObjectBuffer::CHeldRecord> held;
    if (buffer != nullptr && handler != nullptr)
        held.emplace(*buffer, buffer->GetLast());
    const auto* newest = held ? static_cast<const CDataVector*>(held->Get()) : nullptr;
    if (newest != nullptr) {
        value.set_channelvalue(static_cast<int32_t>(DataTypeInfo::ToInt64(*handler, *newest)));
        value.set_calibratedvalue(DataTypeInfo::SignalToFloat64(*handler, *newest));
    } else {
        value.set_channelvalue(0);
        value.set_calibratedvalue(kNoRecordCalibratedValue);
    }
}

void CUIThread::FillCalibrationRunning(zav::protobuf::CalibrationCoreStateRunning& state)
{
    const std::shared_ptr<CCalibration> calibration = m_dataModel->ShareCalibration();
    if (calibration == nullptr)
        return;
    for (CCalibrationChannelDesc* channel : calibration->GetChannelDescList())
        FillChannelValues(*channel, *state.add_channels());
}
