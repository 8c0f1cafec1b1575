/*
 * Finds new zero values (Q) for a segment's calibration and puts them before the operator. In auto
 * calibration mode Start builds a calibration of its own and a channel for each descriptor that
 * Signal accepts; ProcessData adds each record to the channels. Stop takes in the remaining
 * records, sets each mean as working Q, commits or reverts it, saves the result under a separate
 * file name and offers the report as a user request. In other modes m_calibration stays null, and
 * computing and writing do nothing.
 */
#include "AutoCalibrationModule.h"

#include "AutoCalibrationUserResponse.h"
#include "Calibration.h"
#include "CalibrationModuleChannel.h"
#include "ModuleTextFile.h"

#include "core/DataVectorBuffer.h"
#include "model/CalibrationChannelDesc.h"
#include "model/DataModel.h"
#include "model/Segment.h"
#include "model/Signal.h"
#include "processing/ModuleDump.h"

#include <Poco/Format.h>
#include <Poco/Path.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
const std::string kModuleName = "AutoCalibrationModule";
constexpr int kNoticePriority = 5;
// A module that belongs to no segment has no calibration to correct.
const char* const kNoSegmentText = "AutoCalibrationModule::CreateCalibratedChannelList - cannot determine segment!";
}  // namespace

CAutoCalibrationModule::CAutoCalibrationModule() = default;
CAutoCalibrationModule::~CAutoCalibrationModule() = default;

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and numbers out of range give the
// smallest int32_t, because casting them would be undefined. The lower bound is -2147483649, since
// -2147483648.5 still cuts to a value that fits.
int32_t CAutoCalibrationModule::TruncateToInt32(double value)
{
    if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void CAutoCalibrationModule::Reset()
{
    CDataModule::Reset();
    m_calibration.reset();
    m_started = false;
    m_dump = false;
    m_reportCommittedOnly = false;
}

CCalibrationModuleChannel* CAutoCalibrationModule::GetChannel(int position) const
{
    return position >= 0 && position < GetChannelCount() ? m_channels[static_cast<size_t>(position)].get() : nullptr;
}

CCalibrationModuleChannel* CAutoCalibrationModule::FindChannel(const std::string& symbol) const
{
    for (const auto& channel : m_channels)
        if (channel->GetName() == symbol)
            return channel.get();
    return nullptr;
}

void CAutoCalibrationModule::Start()
{
    // Cleared before anything can throw, so that Stop does nothing after a failed Start.
    m_started = false;
    RunWrapped(kModuleName + "::Start", [this] {
        try {
            CDataModule::Start();
            // In any other mode the module still counts as started, but without a calibration,
            // which is what ComputeAll, WriteResult and the dumps test for.
            if (m_dataModel->GetMeasurementMode() != kAutoCalibrationMode) {
                m_calibration.reset();
                m_started = true;
                return;
            }
            m_report.clear();
            m_dump = ReadDumpSwitch(NumericValue::DumpAutoCalibrationModule);
            CreateCalibratedChannelList();
        } catch (...) {
            // A run that never started leaves nothing for Stop: its descriptors would point into a
            // configuration that the next reload replaces.
            m_calibration.reset();
            ClearChannels();
            throw;
        }
        m_started = true;
    });
}

void CAutoCalibrationModule::Process()
{
    RunWrapped(kModuleName + "::Process", [this] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

void CAutoCalibrationModule::Stop()
{
    // Only a started run is stopped, and only once.
    if (!m_started)
        return;
    // Cleared before the work, so that a Stop that throws is not repeated by the next call.
    m_started = false;
    RunWrapped(kModuleName + "::Stop", [this] {
        try {
            // The order matters: pending records must be in the sums before the means are taken,
            // and the means must be set as working values before WriteResult commits them.
            ProcessPendingRecords();
            ComputeAll();
            WriteResult();
            // The report is dumped under the index after the buffer's last one, which keeps it
            // apart from the dumps of single records.
            if (m_dump && m_calibration)
                Dump(m_buffer->GetLast() + 1, m_report);
        } catch (...) {
            ClearChannels();
            throw;
        }
        ClearChannels();
    });
}

// Every Start in auto calibration mode replaces the calibration and the channels, so nothing
// carries over from an earlier run.
void CAutoCalibrationModule::CreateCalibratedChannelList()
{
    CSegment* segment = GetSegment();
    if (segment == nullptr)
        throw ZavLogicException(kNoSegmentText, 1);
    m_calibration = std::make_unique<CCalibration>();
    m_calibration->Init(m_dataModel, segment->GetName(), "", "", "");
    m_calibration->BackupCfgZav("");
    ClearChannels();
    // Each descriptor adds at most one channel, so the overflow check in Signal cannot fire from
    // the loop below.
    m_channelCapacity = m_calibration->GetChannelDescList().size();
    m_channels.reserve(m_channelCapacity);
    for (CCalibrationChannelDesc* descriptor : m_calibration->GetChannelDescList())
        Signal(descriptor, 0, kZeroing);
}

// Tries the configuration on a temporary calibration, initialised with the same arguments as the
// one for a run, and changes none of the module's own state. An empty result means that nothing is
// in the way; otherwise the text names the symbols without a descriptor and the entries to add.
std::string CAutoCalibrationModule::WhyItCannotStart()
{
    const CSegment* segment = GetSegment();
    if (segment == nullptr)
        return kNoSegmentText;
    CCalibration calibration;
    calibration.Init(m_dataModel, segment->GetName(), "", "", "");
    std::string missing;
    std::string entries;
    for (const std::string& symbol : RequiredSymbols()) {
        if (calibration.FindCalibChannelDesc(symbol) != nullptr)
            continue;
        const CSignal* signal = m_dataModel->FindSignal(symbol);
        missing += (missing.empty() ? "'" : ", '") + symbol + "'";
        // A symbol the model does not know is still named as missing, but no entry can be
        // proposed, because device, source and channel number come from its signal.
        if (signal != nullptr)
            entries += Poco::format("<Channel><ChanNum Device=\"%s\" ChanSource=\"%s\" Mode=\"KQ\">%d</ChanNum><k>1</k>"
                                    "<q>0</q><Delay>0</Delay></Channel>",
                                    signal->GetDeviceName(), signal->GetChanSource(),
                                    static_cast<int>(signal->GetChanNum()));
    }
    if (missing.empty())
        return "";
    return Poco::format("AutoCalibrationModule::Start - the calibration '%s' of segment '%s' in cfg_zav.xml has no "
                        "linear calibration (Mode=\"KQ\") of %s, which an automatic calibration needs: add %s to its "
                        "channels (k 1 and q 0 keep the measured values as they are) and start again!",
                        calibration.GetCalibrationName(), segment->GetName(), missing, entries);
}

// Returns false and adds nothing for a descriptor without a signal, one fed from another buffer,
// one that IsToCalibrate turns down, or a symbol that already has a channel. With two descriptors
// for one symbol the first therefore wins, which fits the later lookups by symbol.
bool CAutoCalibrationModule::Signal(CCalibrationChannelDesc* descriptor, int pass, int32_t kind)
{
    if (descriptor == nullptr || descriptor->GetSignal() == nullptr || descriptor->GetDataBuffer() != m_buffer ||
        !IsToCalibrate(*descriptor->GetSignal(), pass))
        return false;
    const std::string symbol = descriptor->GetSignal()->GetSymbol();
    if (FindChannel(symbol) != nullptr)
        return false;
    if (m_channels.size() >= m_channelCapacity)
        throw ZavCollectionException(
            Poco::format("ObjectCollection - collection overflow (size:%ld)", static_cast<long>(m_channelCapacity)));
    m_channels.push_back(std::make_unique<CCalibrationModuleChannel>(
        descriptor->GetSignal(), descriptor->GetDataHandler(), m_buffer->GetState(), descriptor->GetStateIndex(), 0));
    descriptor->SetCommandValue(kind);
    Log(Poco::format("AutoCalibrationModule::Signal(%s) - to calibrate!", symbol), kNoticePriority);
    return true;
}

// Takes any signal in any pass, which leaves the choice to the other checks in Signal.
bool CAutoCalibrationModule::IsToCalibrate(const CSignal& signal, int pass)
{
    (void)signal;
    (void)pass;
    return true;
}

bool CAutoCalibrationModule::ProcessData(int recordIndex)
{
    return RunWrapped(kModuleName + "::ProcessData", [&] {
        CDataVector* record = m_buffer->Get(recordIndex);
        if (record == nullptr)
            throw Poco::RuntimeException("Invalid data handler!");
        // Added before the dump, so the sums and counts in the dumped table include this record.
        for (auto& channel : m_channels)
            channel->Add(*record, recordIndex);
        // An idle module has nothing of its own to show; only a run's records are dumped.
        if (m_dump && m_calibration) {
            std::string text = "I\tSignal\tValue\tSum\tCount\n";
            for (size_t i = 0; i < m_channels.size(); ++i) {
                const CCalibrationModuleChannel& channel = *m_channels[i];
                text += Poco::format("%z\t%s\t%s\t%s\t%d\n", i, channel.GetName(), std::to_string(channel.GetLast()),
                                     std::to_string(channel.GetSum()), static_cast<int>(channel.GetCount()));
            }
            Dump(recordIndex, text);
        }
        return true;
    });
}

void CAutoCalibrationModule::ComputeAll()
{
    if (!m_calibration)
        return;
    // The descriptor is dereferenced unchecked: channel names come from descriptors of this same
    // calibration, so the lookup is expected to succeed.
    for (auto& channel : m_channels)
        ComputeChannel(*channel, *m_calibration->GetCalibChannelDesc(channel->GetName()));
}

// Only Q is worked out; K is left alone.
void CAutoCalibrationModule::ComputeChannel(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor)
{
    ComputeZero(channel, descriptor);
}

void CAutoCalibrationModule::ComputeZero(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor)
{
    // Without any values there is no mean, so the working Q keeps what it had and a division by
    // zero is avoided.
    if (channel.GetCount() < 1)
        return;
    // Both operands are widened before the division, so the quotient keeps its fraction: a sum of
    // 1003 over 4 values gives 250.75, which is stored as Q 250.
    const double mean =
        static_cast<double>(static_cast<long double>(channel.GetSum()) / static_cast<long double>(channel.GetCount()));
    descriptor.SetWorkingQ(TruncateToInt32(mean));
}

// Each channel is committed or reverted before SaveCfgZav is called, so the file is saved from the
// final values. With m_reportCommittedOnly set, reverted channels are left out of the report but
// are still reverted.
void CAutoCalibrationModule::WriteResult()
{
    if (!m_calibration)
        return;
    m_report = WriteHtmlReport();
    for (auto& channel : m_channels) {
        CCalibrationChannelDesc* descriptor = m_calibration->GetCalibChannelDesc(channel->GetName());
        std::string row;
        const bool committed = CommitOrRevert(*channel, *descriptor, row);
        if (committed || !m_reportCommittedOnly)
            m_report += row;
    }
    m_report += WriteHtmlEnd();

    const std::string cfgZavPath = m_dataModel->GetCfgZavPath();
    // Only the file name is replaced, so the result lies beside the configuration: a measurement
    // named "run1" gives autocalib_run1.xml.
    Poco::Path resultPath(cfgZavPath);
    resultPath.setFileName(Poco::format("autocalib_%s.xml", m_dataModel->GetMeasurementName()));
    m_calibration->SaveCfgZav(cfgZavPath, resultPath.toString());

    // Ownership passes to the model only once SetUserResponse has accepted the request; until
    // then, also if a call throws, the unique_ptr deletes it.
    auto request = std::make_unique<CAutoCalibrationUserResponse>(m_dataModel, CAutoCalibrationUserResponse::kName);
    request->SetMessage(m_report);
    request->SetData(resultPath.toString());
    // The model holds one pending request; while another one waits, this one is discarded.
    if (m_dataModel->SetUserResponse(request.get()))
        request.release();
}

// The signal's own zero setting decides: any value other than 1 makes CommitOrRevert restore the
// saved calibration.
bool CAutoCalibrationModule::IsAccepted(const CSignal& signal)
{
    return signal.GetZero() == 1;
}

bool CAutoCalibrationModule::CommitOrRevert(CCalibrationModuleChannel& channel, CCalibrationChannelDesc& descriptor,
                                            std::string& row)
{
    (void)channel;
    const std::string symbol = descriptor.GetSymbol();
    const bool committed = descriptor.GetSignal() != nullptr && IsAccepted(*descriptor.GetSignal());
    if (committed) {
        descriptor.ApplyWorking();
        Log(Poco::format("AutoCalibrationModule::Signal(%s) - commit!", symbol), kNoticePriority);
    } else {
        descriptor.RestoreSaved();
        Log(Poco::format("AutoCalibrationModule::Signal(%s) - revert!", symbol), kNoticePriority);
    }
    // Built after the commit or revert, so the row sets the values now in force against the saved
    // ones.
    row = WriteHtmlRow(symbol, descriptor.GetSavedK(), descriptor.GetSavedQ(), descriptor.GetK(), descriptor.GetQ());
    return committed;
}

void CAutoCalibrationModule::ClearChannels()
{
    m_channels.clear();
}

// Opens the table with six columns, new values before old ones; WriteHtmlRow must fill its cells
// in the same order.
std::string CAutoCalibrationModule::WriteHtmlReport()
{
    return "<html>\n"
           "  <h1>Autocalibration constants</h1>\n"
           "  <table border='1'>\n"
           "    <tr><th>&nbsp;</th><th colspan='2'>Auto calibration</th><th>&nbsp;</th><th colspan='2'>Old "
           "calibration</th></tr>\n"
           "    <tr><th>Signal</th><th>K</th><th>Q</th><th>&nbsp;</th><th>previous K</th><th>previous Q</th></tr>\n";
}

// Takes the old values first, although the new ones are shown first. The red mark compares the
// full numbers while Q is printed without its fraction, so a change from 250.2 to 250.7 shows 250
// twice, the new one in red.
std::string CAutoCalibrationModule::WriteHtmlRow(const std::string& symbol, double oldK, double oldQ, double k,
                                                 double q)
{
    const char* const changed = " style='color:red' ";
    auto formatK = [](double value) { return Poco::format("%E", value); };
    auto formatQ = [](double value) { return Poco::format("%ld", static_cast<long>(TruncateToInt32(value))); };
    std::string row = "    <tr>\n";
    row += Poco::format("      <td>%s</td>", symbol);
    // Poco's %s expects a std::string, hence the explicit conversion of the style text.
    row += Poco::format("      <td%s>%s</td>", std::string(k != oldK ? changed : ""), formatK(k));
    row += Poco::format("      <td%s>%s</td>", std::string(q != oldQ ? changed : ""), formatQ(q));
    row += "      <td>&nbsp;</td>";
    row += Poco::format("      <td>%s</td>", formatK(oldK));
    row += Poco::format("      <td>%s</td>", formatQ(oldQ));
    row += "    </tr>\n";
    return row;
}

std::string CAutoCalibrationModule::WriteHtmlEnd()
{
    return "  </table>\n</html>\n";
}

// The index goes into the file name, so callers pass a different one for each text that is to be
// kept.
void CAutoCalibrationModule::Dump(int recordIndex, const std::string& text)
{
    CModuleTextFile file(GetDumpFolder(), CModuleDump::FileName(kModuleName, recordIndex));
    file << text;
    file.Close();
}
