// Loading cfg_zav.xml and a stored measurement's header.xml. The loader walks the document in a fixed order
// and hands each subtree to the object it configures: the configuration record, the named values, the
// devices' connections, the segments with their used calibration (channels, calibration values) and the
// signals. It configures objects that exist, by name; only channels named by the used calibration are
// created when missing. Nothing is rolled back: what was read before a failure keeps its new values. The channels
// alone take what the load gives them once it has been applied whole (CLoadedChannelSettings): the calibration a
// channel converts with comes from one file, never from a mix of the last file and one read before it.

#include "DataModel.h"

#include "CfgZavCalibrationEntries.h"
#include "Channel.h"
#include "DataModelMutex.h"
#include "Device.h"
#include "LoadedChannelSettings.h"
#include "Segment.h"
#include "Signal.h"

#include "core/MissingFile.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

namespace {

const char* const kCfgZavRoot = "CFGZAVvNET";

// The text pugixml gives for a parse status; statuses it does not know read "Unknown error".
std::string ParseStatusText(const pugi::xml_parse_result& result)
{
    if (result.status > pugi::status_no_document_element)
        return "Unknown error";
    return result.description();
}

// The loader's words for a file it cannot open or parse. They name cfg_zav.xml whatever the file; for any other
// file (a stored measurement's header.xml) the line after the first names the file and what is wrong with it, so
// that the operator never looks for it in cfg_zav.xml. For cfg_zav.xml, whatIsWrong follows the text only where
// alongCfgZav says so (a missing file: where it was looked for).
[[noreturn]] void RaiseUnreadable(const std::string& fileName, const std::string& whatIsWrong,
                                  const std::string& offset, const std::string& message, const std::string& position,
                                  bool alongCfgZav = false)
{
    const bool cfgZav = fileName == "cfg_zav.xml";
    std::string text = "CFG-ZAV - Cannot open file cfg_zav.xml or file corrupted!";
    if (!cfgZav)
        text += "\n\t" + whatIsWrong;
    text += Poco::format("\n\tOffset: %s, Message: %s, Position: %s", offset, message, position);
    if (cfgZav && alongCfgZav)
        text += "\n\t" + whatIsWrong;
    XmlCfg::RaiseError(pugi::xml_node(), "", "", XmlCfg::Error, text, "");
}

// What the read of a configuration file gave: its whole content, or what stopped the read.
struct S_FileRead {
    std::string bytes;
    std::exception_ptr failure;
};

S_FileRead ReadAside(const std::function<std::string()>& readWhole)
{
    S_FileRead read;
    try {
        read.bytes = readWhole();
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

// What stopped the read of the file at the path, raised as the loader reports a file it cannot read; fileName
// is the name the loader knows it by.
[[noreturn]] void RaiseReadFailure(const std::exception_ptr& failure, const std::string& path,
                                   const std::string& fileName)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Poco::FileNotFoundException&) {
        RaiseUnreadable(fileName, MissingFile::Line(path), "0", "File was not found", "", true);
    } catch (const Poco::ReadFileException& e) {
        // A read that failed says nothing of what the file holds: it is told as such, never as a corrupted file.
        throw ZavCfgException(e.message(), 1);
    } catch (const Poco::OpenFileException& e) {
        // A FIFO or a directory under the name: refused without waiting for a writer.
        RaiseUnreadable(fileName, e.message(), "0", e.displayText(), "");
    } catch (const Poco::Exception& e) {
        RaiseUnreadable(fileName, Poco::format("%s cannot be read: %s", path, e.displayText()), "0", e.displayText(),
                        "");
    }
}

// Counts a load of cfg_zav.xml under way for as long as it lives.
class CLoadUnderWay {
public:
    explicit CLoadUnderWay(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~CLoadUnderWay() { --m_count; }
    CLoadUnderWay(const CLoadUnderWay&) = delete;
    CLoadUnderWay& operator=(const CLoadUnderWay&) = delete;

private:
    std::atomic<int>& m_count;
};

// The positions as the operator reads them: "1 and 5", "1, 3 and 5".
std::string ListedPositions(const std::vector<int>& positions)
{
    std::string listed;
    for (std::size_t i = 0; i < positions.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == positions.size() ? " and " : ", ") + std::to_string(positions[i]);
    return listed;
}

// Which of the entries that list a channel more than once counts, as the core applies the file (and a save writes
// it back), and what to do. countingOverall: the element whose calibration the channel ends with, whichever
// <Segment> element of the segment's name holds it.
std::string WhatCounts(const S_ChannelListing& listing, const pugi::xml_node& countingOverall, bool isCfgZav)
{
    if (!listing.counting)
        return "none of them counts (none gives the channel a calibration); remove all but one!";
    if (listing.counting != countingOverall)
        return "none of them counts (a later <Segment> element of the segment gives the channel its calibration); "
               "remove all but one!";
    const std::string entry = "entry " + std::to_string(listing.countingPosition);
    const std::string which = listing.countingPosition == listing.positions.back() ? "the last, " + entry + "," : entry;
    // Only a linear calibration's pair is written back by a calibration save, and only into cfg_zav.xml.
    const std::string uses = isCfgZav && GivesKQ(listing.counting)
                                 ? "the core calibrates the channel with it, and a calibration save writes it"
                                 : "the core calibrates the channel with it";
    return which + " counts (" + uses + "); remove the others!";
}

}  // namespace

bool CDataModel::LoadCfgZav()
{
    const std::string path = GetCfgZavPath();
    GetLogger().notice(Poco::format("LoadCfgZav : %s", path));
    const CLoadUnderWay underWay(m_cfgZavLoads);
    for (;;) {
        // The file is read while no lock is held: a save is not kept waiting by a slow disk, nor is a quit. A
        // save that put its file in place meanwhile counts itself, and this load then reads the file again:
        // applied after the save, the file read before it would give the channels back coefficients that the
        // file no longer holds.
        const uint64_t replacementsBefore = m_cfgZavReplacements.load();
        const Poco::Timestamp started;
        const S_FileRead read = ReadAside([&path] { return DataFile::ReadWhole(path); });
        std::unique_lock<std::mutex> noSaveMeanwhile(m_cfgZavMutex);
        if (m_cfgZavReplacements.load() != replacementsBefore) {
            noSaveMeanwhile.unlock();
            GetLogger().information("LoadCfgZav : cfg_zav.xml was saved while it was read - read again");
            continue;
        }
        const bool applied = ApplyCfg(path, kCfgZavRoot, "cfg_zav.xml", read.bytes, read.failure, started);
        noSaveMeanwhile.unlock();
        PublishSegmentCalibrations();
        return applied;
    }
}

bool CDataModel::IsLoadingCfgZav() const
{
    return m_cfgZavLoads.load() > 0;
}

bool CDataModel::LoadHeaderXml(const std::string& path)
{
    GetLogger().notice(Poco::format("LoadHeaderXml : %s", path));
    return LoadCfg(path, "Header", "header.xml");
}

bool CDataModel::LoadStoredHeaderXml(const std::string& path, const std::function<std::string()>& readWhole)
{
    GetLogger().notice(Poco::format("LoadHeaderXml : %s", path));
    return LoadCfgFrom(path, "Header", "header.xml", readWhole);
}

std::string CDataModel::GetAppliedCfgPath() const
{
    std::lock_guard<std::mutex> lock(m_appliedCfgPathMutex);
    return m_appliedCfgPath;
}

bool CDataModel::LoadCfg(const std::string& path, const std::string& rootName, const std::string& fileName)
{
    return LoadCfgFrom(path, rootName, fileName, [&path] { return DataFile::ReadWhole(path); });
}

bool CDataModel::LoadCfgFrom(const std::string& path, const std::string& rootName, const std::string& fileName,
                             const std::function<std::string()>& readWhole)
{
    // Read before the model's lock is taken: a slow disk holds up this load alone, never a state request (a
    // quit) or a GUI connection that needs the lock meanwhile.
    const Poco::Timestamp started;
    const S_FileRead read = ReadAside(readWhole);
    return ApplyCfg(path, rootName, fileName, read.bytes, read.failure, started);
}

bool CDataModel::ApplyCfg(const std::string& path, const std::string& rootName, const std::string& fileName,
                          const std::string& bytes, const std::exception_ptr& readFailure,
                          const Poco::Timestamp& started)
{
    std::lock_guard<std::recursive_mutex> lock(DataModelMutex());
    const bool cfgMode = rootName == kCfgZavRoot;
    const bool readConstants = cfgMode || GetRunMode() == EVAL;
    const std::string context = XmlCfg::AppendAttribute("Source", fileName, "");
    if (readConstants)
        ResetSignalFlags();

    // The lookups' warnings and errors name the file: a data folder holds two cfg_zav.xml.
    const XmlCfg::FileInReading reading(path);
    // The configuration's numbers are read whole; a stored header's as the measurement recorded them.
    const XmlCfg::NumbersOf numbers(cfgMode ? XmlCfg::NumberSource::Configuration : XmlCfg::NumberSource::StoredFile);
    if (readFailure)
        RaiseReadFailure(readFailure, path, fileName);
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        const std::string offset = std::to_string(static_cast<int64_t>(result.offset));
        RaiseUnreadable(fileName,
                        Poco::format("%s is not XML: %s at byte %s", path, ParseStatusText(result), offset), offset,
                        ParseStatusText(result), LineBeforeOffset(bytes, static_cast<int64_t>(result.offset)));
    }
    const pugi::xml_node root = document.child(rootName.c_str());
    if (!root)
        XmlCfg::RaiseError(pugi::xml_node(), "", "", XmlCfg::Missing, "", context);

    Configuration.Read(document, rootName, fileName, !cfgMode);
    Variables.ReadSubtree(root, context, kVariableRoot, readConstants, true, nullptr);
    ReadConnections(root, context);
    CLoadedChannelSettings channels;
    ReadSegments(root, context, readConstants, cfgMode, channels);

    const bool applied = ApplyConfiguration();
    channels.GiveEach(Channels);
    // The file whose channels the model now holds: a load that failed gave none and names none.
    {
        std::lock_guard<std::mutex> pathLock(m_appliedCfgPathMutex);
        m_appliedCfgPath = path;
    }
    GetLogger().notice(Poco::format("LoadCFG : Duration = %s ms", std::to_string(started.elapsed() / 1000)));
    return applied;
}

void CDataModel::ReadConnections(const pugi::xml_node& root, const std::string& context)
{
    const pugi::xml_node setting = XmlCfg::GetChild(root, "Setting", "", context, true);
    const pugi::xml_node connections = XmlCfg::GetChild(setting, "Connections", "", context, true);
    XmlCfg::SelectNodes(connections, "ConnectionInfo", "", context);
    for (pugi::xml_node info : connections.children("ConnectionInfo")) {
        const std::string name = XmlCfg::GetAttribute(info, "", "Name", "", context, true, true);
        const std::string deviceContext = XmlCfg::AppendAttribute("ConnectionInfo", name, context);
        CDevice* device = FindByName(Devices, name);
        if (device == nullptr)
            XmlCfg::RaiseError(info, "ConnectionInfo", "Name", XmlCfg::Error, "unknown Device", deviceContext);
        device->ReadXml(info, deviceContext);
    }
}

void CDataModel::ReadSegments(const pugi::xml_node& root, const std::string& context, bool readConstants,
                              bool isCfgZav, CLoadedChannelSettings& channels)
{
    XmlCfg::SelectNode(root, "Segment", "", context);
    for (pugi::xml_node segmentNode : root.children("Segment")) {
        const std::string name = XmlCfg::GetAttribute(segmentNode, "", "Name", "", context, true, true);
        const std::string segmentContext = XmlCfg::AppendAttribute("Segment", name, context);
        CSegment* segment = FindByName(Segments, name);
        if (segment == nullptr)
            XmlCfg::RaiseError(segmentNode, "Segment", "", XmlCfg::Error, "unknown Segment!", segmentContext);
        segment->ReadXml(segmentNode, segmentContext, readConstants);

        // The segment has found its used entry already: this finds it again, by the same rule.
        const pugi::xml_node entry = FindUsedCalibrationEntry(segmentNode, segmentContext).entry;
        const std::string calibrationContext =
            XmlCfg::AppendAttribute("UsedCalibration", segment->GetUsedCalibration(), segmentContext);
        ReadUsedCalibrationChannels(entry, calibrationContext, channels);
        ReadAlgorithm(segmentNode, segmentContext, readConstants);
        Variables.ReadSubtree(entry, calibrationContext, kVariableCalibration, true, true, &segment->GetVariables());
    }
    TellChannelsListedTwice(root, context, isCfgZav);
}

void CDataModel::ReadUsedCalibrationChannels(const pugi::xml_node& entry, const std::string& context,
                                             CLoadedChannelSettings& channels)
{
    for (pugi::xml_node channelNode : entry.children("Channel")) {
        const S_ChannelEntryKey key = ReadChannelEntryKey(channelNode, context);
        const std::string channelContext = XmlCfg::AppendAttribute("Channel", key.name, context);

        CChannel* channel = FindByName(Channels, key.name);
        if (channel == nullptr) {
            std::unique_ptr<CChannel> created(new CChannel());
            try {
                created->Init(key.device, key.source, "", static_cast<int16_t>(key.number), 0, Devices);
            } catch (const ZavCfgException& e) {
                XmlCfg::RaiseError(channelNode, "ChanNum", "", XmlCfg::Error, "unknown Channel", channelContext, &e);
            }
            Channels.Add(created.get());
            channel = created.release();
        }
        channel->ReadInto(channels.Of(*channel), channelNode, channelContext);
    }
}

void CDataModel::TellChannelsListedTwice(const pugi::xml_node& root, const std::string& context, bool isCfgZav)
{
    if (m_checksCfgZav)
        return;
    std::set<std::string> segmentsTold;
    for (pugi::xml_node segmentNode : root.children("Segment")) {
        const std::string segmentName = segmentNode.attribute("Name").value();
        if (!segmentsTold.insert(segmentName).second)
            continue;
        const CCfgZavSegmentCalibration calibration(root, segmentName, context);
        for (const CCfgZavSegmentCalibration::S_Entry& entry : calibration.Entries()) {
            for (const S_ChannelListing& listing : entry.channels) {
                if (listing.positions.size() < 2)
                    continue;
                const std::string text = Poco::format(
                    "%s: Segment='%s', Calibration='%s' lists Channel='%s' %s, in its <Channel> entries %s: %s",
                    XmlCfg::GetFileInReading(), segmentName, entry.used.name, listing.name,
                    listing.positions.size() == 2 ? std::string("twice")
                                                  : std::to_string(listing.positions.size()) + " times",
                    ListedPositions(listing.positions),
                    WhatCounts(listing, calibration.CountingElement(listing.name), isCfgZav));
                GetLogger().warning(text);
                AddNotification(text, kNotificationWarning, "", "");
            }
        }
    }
}

void CDataModel::ReadAlgorithm(const pugi::xml_node& segmentNode, const std::string& context, bool readConstants)
{
    const pugi::xml_node algorithm = XmlCfg::GetChild(segmentNode, "Algorithm", "", context, true);
    for (pugi::xml_node signalNode : algorithm.children("Signal")) {
        const std::string symbol = XmlCfg::GetChildText(signalNode, "", "Symbol", "", context, true, true);
        const std::string signalContext = XmlCfg::AppendAttribute("Signal", symbol, context);
        CSignal* signal = FindSignal(symbol);
        if (signal == nullptr)
            XmlCfg::RaiseError(signalNode, "Symbol", "", XmlCfg::Error, "unknown Signal", signalContext);
        signal->ReadXml(signalNode, signalContext, &Devices, &Channels, readConstants);
        const std::string query = Poco::format("./%s[Symbol =\"%s\"]", std::string("Signal"), symbol);
        if (algorithm.select_nodes(query.c_str()).size() > 1)
            XmlCfg::RaiseError(signalNode, "Symbol", "", XmlCfg::Error, "double definition of Signal", signalContext);
    }
}
