#include "Calibration.h"

#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationTypeKQ.h"
#include "model/CfgZavCalibrationEntries.h"
#include "model/Channel.h"
#include "model/ComposedCfgZav.h"
#include "model/DataModel.h"
#include "model/DomainBase.h"
#include "model/Segment.h"
#include "model/Signal.h"

#include "core/DataTypeInfo.h"
#include "core/TextFormat.h"
#include "core/XmlCfg.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <pugixml.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace {

const char* const kCfgZavRoot = "CFGZAVvNET";
const char* const kStampFormat = "%y%m%d%H%M%S";

std::string NowStamp()
{
    return Poco::DateTimeFormatter::format(Poco::LocalDateTime(), kStampFormat);
}

// The value becomes the element's only text: the loader reads an element's whole text, every text and CDATA
// node of it, so a value written beside other nodes (or into the first of them alone) would be read as another.
// An element that held no text gets one. A value of blanks alone goes into a CDATA section, which the parser
// keeps: as plain text it would be dropped, and a note the file held so (which loads) would be saved as an
// empty one, which no core loads.
void WriteOnlyText(pugi::xml_node element, const std::string& value)
{
    element.remove_children();
    const bool droppedAsPlainText = !value.empty() && XmlCfg::IsBlankOnly(value);
    element.append_child(droppedAsPlainText ? pugi::node_cdata : pugi::node_pcdata).set_value(value.c_str());
}

// The path with every ".." and symbolic link resolved as far as it exists.
std::filesystem::path Resolved(const std::string& path)
{
    std::error_code error;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::filesystem::path absolute = std::filesystem::absolute(trimmed, error);
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

// The pair a core loads from the texts a save writes: k to its printed digits, q the whole number.
S_KQ PairOfTexts(const std::string& kText, int32_t q)
{
    double k = 0.0;
    if (!XmlCfg::TryParseDouble(kText, k))
        throw ZavLogicException(Poco::format("CCalibration::SaveCfgZav - k='%s' is no number!", kText));
    return {k, static_cast<double>(q)};
}

// The name under which the loader configures the descriptor's channel.
std::string ChannelNameOf(const CCalibrationChannelDesc& descriptor)
{
    if (const CChannel* channel = descriptor.GetChannel())
        return channel->GetName();
    return FormatChannelName(descriptor.GetDeviceName(), descriptor.GetChanSource(), descriptor.GetChanNum());
}

}  // namespace

CCalibration::~CCalibration()
{
    Reset();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_commands.clear();
}

void CCalibration::Reset()
{
    m_dataModel = nullptr;
    m_segment = nullptr;
    m_segmentName.clear();
    m_calibrationName.clear();
    m_date.clear();
    m_note.clear();
    m_startNote.clear();
    DeleteChannels();
    m_description = CCalibrationDescription();
}

void CCalibration::DeleteChannels()
{
    for (CCalibrationChannelDesc* channel : m_channels)
        delete channel;
    m_channels.clear();
}

bool CCalibration::Init(CDataModel* dataModel, const std::string& segmentName, const std::string& calibrationName,
                        const std::string& date, const std::string& note)
{
    if (dataModel == nullptr)
        throw ZavLogicException("CCalibration::Init - invalid DataModel handler!");
    m_dataModel = dataModel;
    m_segmentName = segmentName;
    m_calibrationName = calibrationName;
    m_date = date;
    m_note = note;

    m_segment = nullptr;
    for (int i = 0; i < dataModel->Segments.count && m_segment == nullptr; ++i) {
        CSegment* segment = dataModel->Segments.items[i];
        if (segment != nullptr && segment->GetName() == segmentName)
            m_segment = segment;
    }
    if (m_segment == nullptr)
        throw ZavRuntimeException(Poco::format("CCalibration::Init - Segment='%s' - unknown segment!", segmentName));

    if (m_calibrationName.empty()) {
        m_calibrationName = m_segment->GetUsedCalibration();
        m_date = m_segment->GetDate();
        m_note = m_segment->GetNote();
    }
    m_startNote = m_note;
    CreateChannelList();
    Describe();
    return true;
}

void CCalibration::Describe()
{
    m_description.segmentName = m_segmentName;
    m_description.calibrationName = m_calibrationName;
    m_description.date = m_date;
    m_description.note = m_startNote;
    m_description.channels.clear();
    m_description.channels.reserve(m_channels.size());
    for (const CCalibrationChannelDesc* channel : m_channels)
        m_description.channels.push_back({channel->GetSymbol(), channel->GetShortcut(), channel->GetDeviceName(),
                                          channel->GetChanSource(), channel->GetChanNum(), channel->GetZero()});
}

void CCalibration::SetNote(const std::string& note)
{
    std::lock_guard<std::mutex> lock(m_noteMutex);
    m_note = note;
}

std::string CCalibration::GetNote() const
{
    std::lock_guard<std::mutex> lock(m_noteMutex);
    return m_note;
}

bool CCalibration::IsCalibratable(const CSignal& signal) const
{
    const CChannel* channel = signal.GetChannel();
    return channel != nullptr && dynamic_cast<CCalibrationTypeKQ*>(channel->GetCalibration()) != nullptr;
}

void CCalibration::CreateChannelList()
{
    // A second Init builds the list anew instead of appending to the previous one.
    DeleteChannels();
    const auto& signals = m_dataModel->Signals;
    for (int i = 0; i < signals.count; ++i) {
        CSignal* signal = signals.items[i];
        // The segment's lookup, a search through every domain's signals, comes last: few signals have a
        // channel calibrated linearly.
        if (signal == nullptr || !signal->HasChannel() || !IsCalibratable(*signal) ||
            !m_dataModel->IsSignalInSegment(signal, m_segment))
            continue;
        auto channel = std::make_unique<CCalibrationChannelDesc>();
        channel->Init(signal);
        CDomainBase* domain = m_dataModel->FindDomainOfSignal(signal);
        channel->SetDataBuffer(domain != nullptr ? domain->GetDataBuffer() : nullptr);
        m_channels.push_back(channel.release());
    }
}

CCalibrationChannelDesc* CCalibration::FindCalibChannelDesc(const std::string& symbol) const
{
    for (CCalibrationChannelDesc* channel : m_channels)
        if (channel->GetSymbol() == symbol)
            return channel;
    return nullptr;
}

CCalibrationChannelDesc* CCalibration::GetCalibChannelDesc(const std::string& symbol) const
{
    if (CCalibrationChannelDesc* channel = FindCalibChannelDesc(symbol))
        return channel;
    throw ZavLogicException(Poco::format("CCalibration::GetCalibChannelDesc - Signal='%s' - unknown channel!", symbol));
}

// Commands ------------------------------------------------------------------------------------------------

std::string CCalibration::AddCommand(int32_t kind, const std::string& signal, double k, double q,
                                     const std::string& note)
{
    CCalibrationChannelDesc* descriptor = nullptr;
    try {
        descriptor = GetCalibChannelDesc(signal);
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    CalibrationCommand command;
    command.kind = kind;
    command.signal = signal;
    command.k = k;
    command.q = q;
    command.note = note;
    command.descriptor = descriptor;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // Taken in the queue's order; a command that comes once the stop was accepted has no run left to act in.
    command.cardSample = -1;
    const bool beforeTheStop =
        m_dataModel == nullptr ||
        m_dataModel->CardSamplePositions().NextSampleBeforeTheStop(m_dataModel->CommandSamples(), command.cardSample);
    if (!m_queueOpen || !beforeTheStop)
        return Poco::format("CCalibration::AddCommand - Command='%s', Signal='%s' - the calibration has stopped, start it "
                            "again to set or compute coefficients!",
                            CalibrationCommandToText(kind), signal);
    m_commands.push_back(command);
    ++m_accepted;
    GetLogger().notice(Poco::format("CCalibration::AddCommand - Command='%s', Signal='%s' accepted at card sample %d",
                                    CalibrationCommandToText(kind), signal, command.cardSample));
    return "";
}

CalibrationCommand CCalibration::TakeResult()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_commands.empty())
        return CalibrationCommand();
    CalibrationCommand command = m_commands.front();
    m_commands.pop_front();
    return command;
}

std::deque<CalibrationCommand> CCalibration::CloseQueue()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queueOpen = false;
    std::deque<CalibrationCommand> left;
    left.swap(m_commands);
    return left;
}

void CCalibration::CommandDone()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_done < m_accepted)
            ++m_done;
    }
    m_commandsDone.Notify();
}

uint64_t CCalibration::AcceptedCommands() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_accepted;
}

uint64_t CCalibration::DoneCommands() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_done;
}

bool CCalibration::WaitForCommandsUpTo(uint64_t accepted, int64_t boundMs) const
{
    // The module takes the commands in the order accepted and is done with each before the next: the first
    // accepted ones are done once as many are done.
    const int64_t deadlineMs = m_clock->NowMs() + boundMs;
    for (;;) {
        // The count is taken before the look: a command done between the look and the wait ends the wait.
        const uint64_t seen = m_commandsDone.GetCount();
        if (DoneCommands() >= accepted)
            return true;
        const int64_t leftMs = deadlineMs - m_clock->NowMs();
        if (leftMs <= 0)
            return false;
        m_clock->WaitForChange(m_commandsDone, seen, leftMs);
    }
}

int CCalibration::GetCommandCount() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return static_cast<int>(m_commands.size());
}

// cfg_zav.xml -------------------------------------------------------------------------------------------------

Poco::Logger& CCalibration::GetLogger() const
{
    return Poco::Logger::get("ZavLogger");
}

void CCalibration::BackupCfgZav(const std::string& prefix)
{
    if (m_dataModel == nullptr)
        throw ZavLogicException("CCalibration::BackupCfgZav - invalid DataModel handler!");
    // The copy stays beside cfg_zav.xml: a prefix is part of a file name, never a folder.
    if (prefix.find_first_of("/\\") != std::string::npos || prefix.find("..") != std::string::npos)
        throw ZavRuntimeException(Poco::format("CCalibration::BackupCfgZav - invalid prefix '%s'!", prefix));
    const std::string source = m_dataModel->GetCfgZavPath();
    Poco::Path target(source);
    target.setFileName(Poco::format("%s%s.xml", prefix, NowStamp()));
    m_dataModel->BackupFile(source, target.toString());
}

void CCalibration::SaveCfgZav(const std::string& path)
{
    SaveCfgZav(path, path);
}

void CCalibration::SaveCfgZav(const std::string& sourcePath, const std::string& targetPath)
{
    try {
        WriteCfgZav(sourcePath, targetPath);
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException("Calibration::SaveCfgZav - error", e);
    }
}

void CCalibration::RequireInsideDataFolder(const std::string& path) const
{
    const std::string root = m_dataModel != nullptr ? m_dataModel->GetRootDir() : std::string();
    bool inside = false;
    if (!root.empty()) {
        const std::filesystem::path relative = Resolved(path).lexically_relative(Resolved(root));
        inside = !relative.empty() && *relative.begin() != ".." && relative != ".";
    }
    if (!inside)
        throw ZavRuntimeException(
            Poco::format("CCalibration::SaveCfgZav - '%s' lies outside the data folder '%s'!", path, root));
}

std::string CCalibration::QFault(double q)
{
    // The save truncates q toward zero to a 32-bit number: beyond that range the file would hold another
    // value than the channel uses, and the next start would calibrate with it.
    const double lowest = static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0;
    const double highest = static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0;
    if (std::isnan(q) || (q > lowest && q < highest))
        return "";
    return Poco::format("q='%s' - cfg_zav.xml keeps q as a whole number from %s to %s!", TextFormat::FormatDouble(q),
                        std::to_string(std::numeric_limits<int32_t>::min()),
                        std::to_string(std::numeric_limits<int32_t>::max()));
}

std::vector<S_KQ> CCalibration::ChannelCoefficients() const
{
    std::vector<S_KQ> coefficients;
    coefficients.reserve(m_channels.size());
    for (const CCalibrationChannelDesc* descriptor : m_channels)
        coefficients.push_back(descriptor->GetKQ());
    return coefficients;
}

void CCalibration::BeginRun()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queueOpen = true;
    }
    std::lock_guard<std::mutex> lock(m_endedMutex);
    m_ended.reset();
}

void CCalibration::EndRun()
{
    std::vector<S_KQ> ended = ChannelCoefficients();
    {
        std::lock_guard<std::mutex> lock(m_endedMutex);
        m_ended = std::move(ended);
    }
    // The module carried out every command accepted before the stop, or told the operator which it could not:
    // a save that waits for them goes on with the pairs the run ended with.
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_done = m_accepted;
    }
    m_commandsDone.Notify();
}

CCalibration::S_Coefficients CCalibration::TakeCoefficients() const
{
    std::lock_guard<std::mutex> lock(m_endedMutex);
    if (m_ended)
        return {*m_ended, true};
    return {ChannelCoefficients(), false};
}

void CCalibration::GiveChannelsTheSavedPairs(const S_Coefficients& taken, const std::vector<S_KQ>& written)
{
    std::lock_guard<std::mutex> lock(m_endedMutex);
    if (m_dataModel->ShareCalibration().get() != this)
        return;
    if (taken.ended) {
        // A run that started since sets the channels itself.
        if (!m_ended)
            return;
        for (std::size_t i = 0; i < m_channels.size() && i < written.size(); ++i)
            m_channels[i]->SetKQ(written[i].k, written[i].q);
        return;
    }
    // While a run goes on (or before one began) the channels gave the pairs: each still holding the pair the
    // save took gets it as the file holds it, one that a command set since keeps the command's pair, which the
    // next save writes.
    for (std::size_t i = 0; i < m_channels.size() && i < written.size() && i < taken.pairs.size(); ++i)
        m_channels[i]->ReplaceKQ(taken.pairs[i], written[i]);
}

bool CCalibration::IsTheModelsCfgZav(const std::string& targetPath) const
{
    return Resolved(targetPath) == Resolved(m_dataModel->GetCfgZavPath());
}

void CCalibration::RequireFiniteCoefficients(const std::vector<S_KQ>& coefficients) const
{
    // An infinite k or q would be written as a text that the loader of cfg_zav.xml refuses, and would turn
    // every record of the channel into an infinite value.
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const std::string symbol = m_channels[i]->GetSymbol();
        const S_KQ& kq = coefficients[i];
        if (!std::isfinite(kq.k) || !std::isfinite(kq.q))
            throw ZavRuntimeException(
                Poco::format("CCalibration::SaveCfgZav - Signal='%s', k='%s', q='%s' - k and q must be finite numbers!",
                             symbol, TextFormat::FormatDouble(kq.k), TextFormat::FormatDouble(kq.q)));
        const std::string fault = QFault(kq.q);
        if (!fault.empty())
            throw ZavRuntimeException(Poco::format("CCalibration::SaveCfgZav - Signal='%s', %s", symbol, fault));
    }
}

void CCalibration::WriteCfgZav(const std::string& sourcePath, const std::string& targetPath)
{
    if (m_dataModel == nullptr)
        throw ZavLogicException("CCalibration::SaveCfgZav - invalid DataModel handler!");
    RequireInsideDataFolder(targetPath);
    // Written beside the target and renamed over it: the data thread may load cfg_zav.xml at any moment
    // (every return to HW up does), and must find the old file or the new one, never half of one. Before it
    // replaces the old file, the new one is loaded as every core that reads it would: a file that its own
    // loader refuses would keep each later core of this data folder from starting, and one that would give a
    // channel another pair than the save was asked to write (to the file's digits) would make the save's answer
    // untrue. The old file then stays.
    // The k and q are read and the file put in place while no load of cfg_zav.xml applies what it read, and a
    // load that read the old file reads it again: otherwise it would give the channels back the old
    // coefficients after the save, and the next save would write the old ones back. After a stop the pairs
    // come from what the run ended with, not from the channels, which the stop's reload gave the file's pairs
    // back; the channels take them once the file holds them, within the same step.
    // The file holds k to its printed digits and q as a whole number: the channels take the pairs as the
    // loader reads them back from the text written, so that this core and the next one calibrate alike.
    RequireAcceptedCommandsDone();
    S_Coefficients taken;
    std::vector<S_KQ> written;
    const bool modelsOwnFile = IsTheModelsCfgZav(targetPath);
    m_dataModel->ReplaceCfgZavWith(
        targetPath,
        [&] {
            taken = TakeCoefficients();
            S_ComposedCfgZav composed;
            composed.text = ComposeCfgZav(sourcePath, taken.pairs, written);
            composed.meant = Meant(written);
            return composed;
        },
        [&] {
            if (modelsOwnFile)
                GiveChannelsTheSavedPairs(taken, written);
        });
    GetLogger().information(Poco::format("CalibrationCommand::SaveCfgZav - '%s'.", targetPath));
}

std::vector<S_ChannelKQ> CCalibration::Meant(const std::vector<S_KQ>& written) const
{
    std::vector<S_ChannelKQ> meant;
    meant.reserve(m_channels.size());
    for (std::size_t i = 0; i < m_channels.size() && i < written.size(); ++i) {
        const CChannel* channel = m_channels[i]->GetChannel();
        if (channel != nullptr)
            meant.push_back({channel->GetName(), m_channels[i]->GetSymbol(), written[i]});
    }
    return meant;
}

void CCalibration::RequireAcceptedCommandsDone() const
{
    // The usual course is set, stop, save: the commands the GUI sent just before the save are carried out
    // within a few records, or at the stop. A save never writes pairs that leave out a command accepted before
    // it; those accepted once it began (this GUI's or another's, however many) it does not wait for.
    constexpr int64_t kCommandsBoundMs = 5000;
    const uint64_t acceptedBefore = AcceptedCommands();
    if (WaitForCommandsUpTo(acceptedBefore, kCommandsBoundMs))
        return;
    const uint64_t done = DoneCommands();
    const uint64_t unfinished = acceptedBefore > done ? acceptedBefore - done : 0;
    throw ZavRuntimeException(Poco::format("CCalibration::SaveCfgZav - %s accepted command(s) not yet carried out - "
                                           "nothing saved, save again once the channels show them!",
                                           std::to_string(unfinished)));
}

std::string CCalibration::ComposeCfgZav(const std::string& sourcePath, const std::vector<S_KQ>& coefficients,
                                        std::vector<S_KQ>& written) const
{
    // What is checked is what the file gets.
    RequireFiniteCoefficients(coefficients);
    const std::string context = XmlCfg::AppendAttribute("Source", "cfg_zav.xml", "");
    // The entries are found by the numbers the loader reads: the file's, read whole.
    const XmlCfg::NumbersOf numbers(XmlCfg::NumberSource::Configuration);

    pugi::xml_document document;
    std::string bytes;
    try {
        bytes = DataFile::ReadWhole(sourcePath);
    } catch (const Poco::Exception& e) {
        XmlCfg::RaiseError(pugi::xml_node(), "", "", XmlCfg::Error,
                           Poco::format("CFG-ZAV - Cannot open file cfg_zav.xml or file corrupted!\n\t%s",
                                        e.displayText()),
                           context);
    }
    const pugi::xml_parse_result result =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        const int64_t offset = static_cast<int64_t>(result.offset);
        XmlCfg::RaiseError(pugi::xml_node(), "", "", XmlCfg::Error,
                           Poco::format("CFG-ZAV - Cannot open file cfg_zav.xml or file corrupted!\n\tOffset: %s, "
                                        "Message: %s, Position: %s",
                                        std::to_string(offset), std::string(result.description()),
                                        ReadLineBeforeOffset(sourcePath, offset)),
                           context);
    }
    const pugi::xml_node root = XmlCfg::GetChild(document, kCfgZavRoot, "", context, true);
    written.clear();
    written.reserve(m_channels.size());

    // Each value goes where the loader takes it from: the pairs into the <Channel> element that counts for each
    // channel, the date and note into the entry of the segment's last <Segment> element.
    const CCfgZavSegmentCalibration segment(root, m_segmentName, context);
    const S_UsedCalibrationEntry& used = segment.LastEntry();
    if (used.name != m_calibrationName)
        XmlCfg::RaiseError(used.entry, "Name", "", XmlCfg::Error,
                           Poco::format("the file uses the calibration '%s' for Segment='%s', not '%s'", used.name,
                                        m_segmentName, m_calibrationName),
                           context);
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const CCalibrationChannelDesc* descriptor = m_channels[i];
        const pugi::xml_node channel = segment.ChannelElement(ChannelNameOf(*descriptor));
        if (!channel)
            XmlCfg::RaiseError(used.entry,
                               Poco::format("Channel[ChanNum[@Device='%s' and @ChanSource='%s']=%s]",
                                            descriptor->GetDeviceName(), descriptor->GetChanSource(),
                                            std::to_string(descriptor->GetChanNum())),
                               "", XmlCfg::Missing, "", context);
        const pugi::xml_node k = XmlCfg::GetChild(channel, "k", "", context, true);
        const pugi::xml_node q = XmlCfg::GetChild(channel, "q", "", context, true);
        const std::string kText = Poco::format("%[0]E", coefficients[i].k);
        const int32_t qWhole = DataTypeInfo::TruncateToInt32(coefficients[i].q);
        WriteOnlyText(k, kText);
        WriteOnlyText(q, std::to_string(qWhole));
        written.push_back(PairOfTexts(kText, qWhole));
    }
    WriteOnlyText(XmlCfg::GetChild(used.entry, "Date", "", context, true), NowStamp());
    WriteOnlyText(XmlCfg::GetChild(used.entry, "Note", "", context, true), GetNote());

    std::ostringstream text;
    document.save(text);
    return text.str();
}
