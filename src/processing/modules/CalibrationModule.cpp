#include "CalibrationModule.h"

#include "core/DataVectorBuffer.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "model/CalibrationChannelDesc.h"
#include "model/DataModel.h"
#include "model/SignalDataHandler.h"
#include "modules/Calibration.h"
#include "modules/CalibrationModuleChannel.h"

#include <Poco/Format.h>
#include <Poco/Message.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

namespace {

std::string Number(double value)
{
    return TextFormat::FormatDouble(value);
}

// What carries a command out, as its messages name it: the step of a record, or the stop.
const char* const kProcessCommand = "CalibrationModule::ProcessCommand";
const char* const kStop = "CalibrationModule::Stop";

}  // namespace

CCalibrationModule::CCalibrationModule() = default;

CCalibrationModule::~CCalibrationModule()
{
    ClearChannels();
}

void CCalibrationModule::Reset()
{
    CDataModule::Reset();
    m_calibration = nullptr;
    m_windowLength = kDefaultWindowLength;
    m_backup = false;
}

void CCalibrationModule::SetParams(int32_t windowLength, bool backup)
{
    m_windowLength = windowLength;
    m_backup = backup;
}

void CCalibrationModule::Start()
{
    RunWrapped("CalibrationModule::Start", [&] {
        CDataModule::Start();
        m_calibration = m_dataModel != nullptr ? m_dataModel->GetCalibration() : nullptr;
        if (m_calibration == nullptr)
            throw ZavDataModuleException("CalibrationModule::Start - invalid calibration setting!");
        m_calibration->BeginRun();
        m_lastRecord = -1;
        if (m_backup)
            m_calibration->BackupCfgZav("");
        CreateChannelList();
        DropCommandOfAnEarlierRun();
    });
}

void CCalibrationModule::DropCommandOfAnEarlierRun()
{
    // Every stop carries out or tells the commands of its run; a command still here came from a run whose stop
    // never came, and belongs to a calibration that may be gone. Nothing carries it out any more.
    if (m_command.kind == CalibrationCommand::None)
        return;
    TellNotCarriedOut("CalibrationModule::Start", m_command, "its run ended without a stop");
    m_command = CalibrationCommand();
}

void CCalibrationModule::Stop()
{
    RunWrapped(kStop, [&] {
        // The calibration ends with what the channels hold after the last records and every command accepted
        // before the stop, or when the records cannot be processed, with what they hold then: a save after the
        // stop writes it.
        try {
            ProcessPendingRecords();
        } catch (...) {
            EndCalibrationRun();
            throw;
        }
        EndCalibrationRun();
        ClearChannels();
        // The next start may replace the calibration; a stopped module keeps no pointer into it.
        m_calibration = nullptr;
    });
}

void CCalibrationModule::EndCalibrationRun()
{
    if (m_calibration == nullptr)
        return;
    CarryOutCommandsLeftAtTheStop();
    m_calibration->EndRun();
}

void CCalibrationModule::CarryOutCommandsLeftAtTheStop()
{
    // The GUI may send its last commands just before the stop, more of them than records are left: each is
    // carried out now, in the order accepted. A SetKQ needs no record; a compute command runs on the window as
    // the run left it, and where that is not full it cannot run any more, which the operator is told.
    std::deque<CalibrationCommand> left = m_calibration->CloseQueue();
    if (m_command.kind != CalibrationCommand::None)
        left.push_front(m_command);
    for (const CalibrationCommand& command : left) {
        m_command = command;
        // A window that ends before the command's card sample is not the one the operator computed on.
        if (command.kind != CalibrationCommand::SetKQCommand && m_lastRecord < LastRecordNeeded(command)) {
            TellNotCarriedOut(kStop, command,
                              Poco::format("the run ended before the card sample %d at which it was accepted was "
                                           "processed",
                                           command.cardSample));
            continue;
        }
        try {
            if (!ExecuteCurrentCommand(kStop))
                TellNotCarriedOut(kStop, command,
                                  Poco::format("the run ended before the window held %d raw counts", m_windowLength));
        } catch (const Poco::Exception& e) {
            TellNotCarriedOut(kStop, command, e.message());
        }
    }
    m_command = CalibrationCommand();
}

int CCalibrationModule::LastRecordNeeded(const CalibrationCommand& command) const
{
    // A command acts on the window of records ending with that of the sample before its own. The run ends with the
    // sample before the stop's, and a sample's record is made once the next one shows its step complete: the run's
    // last record is that of the sample before its last, and a command accepted at the stop's own sample acts on the
    // window the run ends with.
    const int stop = m_dataModel != nullptr ? m_dataModel->CommandSamples().SampleOf(SystemState::Stop) : -1;
    const int before = stop >= 0 ? std::min(command.cardSample, stop - 1) : command.cardSample;
    return before - 1;
}

void CCalibrationModule::TellNotCarriedOut(const std::string& operation, const CalibrationCommand& command,
                                           const std::string& reason)
{
    // A reason taken from an error already ends in "!".
    std::string why = reason;
    while (!why.empty() && why.back() == '!')
        why.pop_back();
    Tell(Poco::format("%s - Command='%s', Signal='%s' - not carried out, %s!", operation,
                      CalibrationCommandToText(command.kind), command.signal, why));
}

void CCalibrationModule::Tell(const std::string& text)
{
    Log(text, Poco::Message::PRIO_WARNING);
    if (m_dataModel != nullptr)
        m_dataModel->AddNotification(text, kNotificationWarning, "", "");
}

void CCalibrationModule::Process()
{
    RunWrapped("CalibrationModule::Process", [&] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

void CCalibrationModule::ClearChannels()
{
    for (int i = 0; i < m_channels.count; ++i)
        delete m_channels.items[i];
    m_channels.Clear();
}

bool CCalibrationModule::CreateChannelList()
{
    ClearChannels();
    const auto& descriptors = m_calibration->GetChannelDescList();
    m_channels.SetCapacity(static_cast<int>(descriptors.size()));
    for (CCalibrationChannelDesc* descriptor : descriptors) {
        if (descriptor == nullptr || descriptor->GetDataBuffer() != m_buffer)
            continue;
        auto channel = std::make_unique<CCalibrationModuleChannel>(descriptor->GetSignal(),
                                                                   descriptor->GetDataHandler(), m_state,
                                                                   descriptor->GetStateIndex(), m_windowLength);
        m_channels.Add(channel.get());
        channel.release();
        Log(Poco::format("CalibrationModule::Signal(%s) - to calibrate!", descriptor->GetSymbol()),
            Poco::Message::PRIO_NOTICE);
    }
    return true;
}

bool CCalibrationModule::ProcessData(int recordIndex)
{
    return RunWrapped("CalibrationModule::ProcessData", [&] {
        CDataVector* record = m_buffer->Get(recordIndex);
        if (record == nullptr)
            throw Poco::RuntimeException("Invalid data handler!");
        for (int i = 0; i < m_channels.count; ++i)
            m_channels.items[i]->Add(*record, recordIndex);
        m_lastRecord = recordIndex;
        ProcessCommand(recordIndex);
        return true;
    });
}

CCalibrationModuleChannel* CCalibrationModule::FindChannel(const std::string& symbol) const
{
    for (int i = 0; i < m_channels.count; ++i)
        if (m_channels.items[i]->GetName() == symbol)
            return m_channels.items[i];
    return nullptr;
}

bool CCalibrationModule::RefuseNotFinite(const std::string& operation, const std::string& command,
                                         const CCalibrationChannelDesc& descriptor, double result)
{
    if (std::isfinite(result))
        return false;
    // The window's mean equals the offset (or k is 0): no coefficient maps it onto the reference. The
    // channel keeps its k and q, and the operator learns why nothing changed.
    Tell(Poco::format("%s - Command='%s', Signal='%s' - the computed value '%s' is not a finite number, k and q stay "
                      "as they are!",
                      operation, command, descriptor.GetSymbol(), Number(result)));
    return true;
}

void CCalibrationModule::ProcessCommand(int recordIndex)
{
    if (m_command.kind == CalibrationCommand::None) {
        if (m_calibration == nullptr)
            return;
        m_command = m_calibration->TakeResult();
        if (m_command.kind == CalibrationCommand::None)
            return;
    }
    // One record a card sample: the records of the samples taken before the command come first.
    if (recordIndex < m_command.cardSample - 1)
        return;
    if (!ExecuteCurrentCommand(kProcessCommand))
        return;
    m_command = CalibrationCommand();
    if (m_calibration != nullptr)
        m_calibration->CommandDone();
}

bool CCalibrationModule::ExecuteCurrentCommand(const char* operation)
{
    CCalibrationModuleChannel* channel = FindChannel(m_command.signal);
    CCalibrationChannelDesc* descriptor = m_command.descriptor;
    if (descriptor == nullptr || channel == nullptr)
        throw ZavLogicException(
            Poco::format("%s - Command='%s', Symbol='%s' - invalid command processing!", std::string(operation),
                         CalibrationCommandToText(m_command.kind), m_command.signal));

    switch (m_command.kind) {
    case CalibrationCommand::SetKQCommand: {
        // Set as one pair: a GUI reading the channel meanwhile sees the pair before the command or after it, never
        // the command's k beside the q from before it.
        const S_KQ current = descriptor->GetKQ();
        descriptor->SetKQ(std::isnan(m_command.k) ? current.k : m_command.k,
                          std::isnan(m_command.q) ? current.q : m_command.q);
        channel->Reset();
        Log(Poco::format("CalibrationCommand::SetKQ - Signal='%s', k='%s', q='%s'", descriptor->GetSymbol(),
                         Number(m_command.k), Number(m_command.q)),
            Poco::Message::PRIO_INFORMATION);
        break;
    }
    case CalibrationCommand::ComputeKCommand: {
        const double oldK = descriptor->GetK();
        const double q = descriptor->GetQ();
        double k = oldK;
        if (!channel->ComputeK(k, m_command.k, q))
            return false;
        if (RefuseNotFinite(operation, "CompK", *descriptor, k))
            break;
        descriptor->SetK(k);
        Log(Poco::format("CalibrationCommand::CompK - Signal='%s', k='%s', q='%s', compK='%s'", descriptor->GetSymbol(),
                         Number(oldK), Number(q), Number(k)),
            Poco::Message::PRIO_INFORMATION);
        break;
    }
    case CalibrationCommand::ComputeQCommand: {
        const double k = descriptor->GetK();
        const double oldQ = descriptor->GetQ();
        double q = oldQ;
        if (!channel->ComputeQ(m_command.k, k, q))
            return false;
        if (RefuseNotFinite(operation, "CompQ", *descriptor, q))
            break;
        descriptor->SetQ(q);
        Log(Poco::format("CalibrationCommand::CompQ - Signal='%s', k='%s', q='%s', compQ='%s'", descriptor->GetSymbol(),
                         Number(k), Number(oldQ), Number(q)),
            Poco::Message::PRIO_INFORMATION);
        break;
    }
    default:
        // A kind the module does not know cannot be executed; it is dropped rather than blocking the queue.
        Log(Poco::format("%s - Command='%s', Symbol='%s' - unknown command!", std::string(operation),
                         CalibrationCommandToText(m_command.kind), m_command.signal),
            Poco::Message::PRIO_WARNING);
        break;
    }
    return true;
}
