/*
 * Ties one catalogue entry to its device and channel objects, lays the settings of a Signal
 * element over it and turns the result back into XML. Init supplies the names and the first
 * channel link; ReadXml can later move that link to another channel, but never creates one.
 * ReadXml gathers the remaining settings in a separate struct and copies them over only after all
 * of them have parsed. The file and archive name functions then work on the stored texts,
 * splitting the archive lists anew on each call.
 */
#include "Signal.h"

#include "AggregationKind.h"
#include "Channel.h"
#include "Device.h"

#include "core/TextFormat.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

#include <cstdio>
#include <vector>

namespace {

const char* const kLineEnd = "\r\n";

// Runs of blanks and blanks at either end give no empty names: "A  B " yields "A" and "B". Only
// the space character separates, so a tab would stay part of a name.
std::vector<std::string> SplitAtBlanks(const std::string& list)
{
    std::vector<std::string> names;
    std::string::size_type start = 0;
    while (start < list.size()) {
        const std::string::size_type end = list.find(' ', start);
        const std::string::size_type stop = end == std::string::npos ? list.size() : end;
        if (stop > start)
            names.push_back(list.substr(start, stop - start));
        start = stop + 1;
    }
    return names;
}

// Upper-case hexadecimal, zero-padded to at least the given digits.
std::string Hex(int32_t value, int digits)
{
    char text[16];
    // The cast to unsigned prints a negative value as its 32-bit pattern, -1 as FFFFFFFF. The
    // digit count is only a minimum width, so a longer value is never cut.
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

// Inserts the value as it stands, so text has to pass through XmlEscape before it gets here. The
// leading blank lets several results be joined directly.
std::string Attribute(const char* name, const std::string& value)
{
    return Poco::format(" %s=\"%s\"", std::string(name), value);
}

}  // namespace

CSignal::CSignal()
{
    // Also creates the data handler, which the methods below use without a null check.
    Reset();
}

CSignal::~CSignal() = default;

void CSignal::Reset()
{
    m_deviceName.clear();
    m_chanSource.clear();
    m_archiveChan.clear();
    m_archive.clear();
    m_archiveTxt.clear();
    m_symbol.clear();
    m_shortcut.clear();
    m_name.clear();
    m_unit.clear();
    m_chanNum = 0;
    m_rawDataType = 0;
    m_valueType = 0;
    m_saveMask = 0;
    m_aggregation = AGGREGATION_AVG;
    // A negative mask means no mask at all, whereas 0 is a real mask.
    m_andMask = -1;
    m_zero = 0;
    m_unconfigured = true;
    m_device = nullptr;
    m_channel = nullptr;
    // The previous handler is destroyed here, so a pointer taken from GetDataHandler before a
    // Reset must not be used after it.
    m_dataHandler = std::make_unique<CSignalDataHandler>();
}

// The fields are stored before linking because the link functions search by them and name them in
// their errors. If linking throws, the new texts and numbers therefore stay in place. The signal
// also remains unconfigured until a full ReadXml or SetUnconfigured changes that.
void CSignal::Init(const std::string& device, const std::string& channelSource, const std::string& archive,
                   const std::string& symbol, const std::string& shortcut, const std::string& name,
                   const std::string& unit, int32_t channelNumber, int32_t valueType, int32_t aggregation,
                   int32_t saveMask, int16_t zero, bool calibrate, const CObjectCollection<CDevice>* devices,
                   const CObjectCollection<CChannel>* channels, int32_t signalDataType)
{
    m_deviceName = device;
    m_chanSource = channelSource;
    m_archive = archive;
    m_symbol = symbol;
    m_shortcut = shortcut;
    m_name = name;
    m_unit = unit;
    m_chanNum = channelNumber;
    m_valueType = valueType;
    m_aggregation = aggregation;
    m_saveMask = saveMask;
    m_zero = zero;
    m_calibrate = calibrate;
    m_signalDataType = signalDataType;
    if (!m_deviceName.empty())
        LinkDevice(devices);
    if (!m_chanSource.empty())
        LinkChannel(channels);
}

void CSignal::LinkDevice(const CObjectCollection<CDevice>* devices)
{
    if (devices == nullptr)
        throw ZavCfgException(Poco::format("Signal(%s) - init - not accesible devices", m_symbol));
    for (int i = 0; i < devices->count; ++i) {
        CDevice* device = devices->GetAt(i);
        if (device != nullptr && device->GetName() == m_deviceName) {
            m_device = device;
            return;
        }
    }
    throw ZavCfgException(Poco::format("Signal(%s) - init - Device(%s) doesn't exist", m_symbol, m_deviceName));
}

void CSignal::LinkChannel(const CObjectCollection<CChannel>* channels)
{
    if (channels == nullptr)
        throw ZavCfgException(Poco::format("Signal(%s) - init - not accesible channels", m_symbol));
    // The key is composed from device name, source and number exactly as in ReadChannelLink, so
    // both find a channel under the same name.
    const std::string channelName = FormatChannelName(m_deviceName, m_chanSource, m_chanNum);
    for (int i = 0; i < channels->count; ++i) {
        CChannel* channel = channels->GetAt(i);
        if (channel != nullptr && channel->GetName() == channelName) {
            m_channel = channel;
            // Remembers the type of the first linked channel; ReadChannelLink hands it on when the
            // signal moves to another channel.
            m_rawDataType = channel->GetDataType();
            return;
        }
    }
    throw ZavCfgException(Poco::format("Signal(%s) - init - Channel(%s) doesn't exist", m_symbol, channelName));
}

void CSignal::ReadXml(const pugi::xml_node& node, const std::string& context, const CObjectCollection<CDevice>*,
                      const CObjectCollection<CChannel>* channels, bool full)
{
    // The link comes first and takes effect at once, so it stays changed even if reading the
    // settings then fails.
    ReadChannelLink(node, context, channels);
    // The settings are read by every load, so that a file whose settings cannot be read (a SaveMask that is not
    // hexadecimal) is refused by every core and tool alike, in the same words: a measurement that an evaluation
    // cannot read whole is not opened or replayed elsewhere with the configuration's values in their place. Only a
    // full read applies them.
    const S_Settings settings = ReadSettings(node, context);
    // A partial load ends here: the parsed settings are dropped, the channel link and number are
    // kept, and the unconfigured flag is left as it was.
    if (!full)
        return;
    m_unconfigured = false;
    ApplySettings(settings);
}

void CSignal::ReadChannelLink(const pugi::xml_node& node, const std::string& context,
                              const CObjectCollection<CChannel>* channels)
{
    const std::string device = XmlCfg::GetChildAttribute(node, "", "Symbol", "Device", "", context, false, false);
    const std::string source = XmlCfg::GetChildAttribute(node, "", "Symbol", "ChanSource", "", context, false, false);
    const int32_t number = XmlCfg::GetChildAttributeInt(node, "Symbol", "ChanNum", 0, 10, "", context, false, false);
    // Only a signal that already has a channel is relinked; for one without, the Device and
    // ChanSource texts read above have no effect.
    if (m_channel != nullptr) {
        const std::string channelName = FormatChannelName(device, source, number);
        CChannel* found = nullptr;
        for (int i = 0; channels != nullptr && i < channels->count && found == nullptr; ++i) {
            CChannel* channel = channels->GetAt(i);
            if (channel != nullptr && channel->GetName() == channelName)
                found = channel;
        }
        // A null channel list also ends here, since the search loop then never runs. The code
        // below calls through the found channel and so depends on RaiseError not returning.
        if (found == nullptr)
            XmlCfg::RaiseError(node, "Symbol", "Channel", XmlCfg::Error, "undefined Channel!",
                               XmlCfg::AppendAttribute("Channel", channelName, context));
        if (found != m_channel) {
            m_channel = found;
            // Here the type goes from signal to channel, the reverse of LinkChannel: the
            // replacement takes over the raw type of the channel it replaces.
            m_channel->SetDataType(m_rawDataType);
        }
    }
    m_chanNum = number;
}

// Being const, this leaves the signal untouched when any attribute is refused. The current masks,
// zero setting and aggregation are passed in as fallbacks for attributes the element leaves out.
CSignal::S_Settings CSignal::ReadSettings(const pugi::xml_node& node, const std::string& context) const
{
    S_Settings settings;
    settings.name = XmlCfg::GetChildText(node, "", "Name", "", context, false, false);
    settings.archiveChan = XmlCfg::GetChildAttribute(node, "", "Symbol", "ArchiveChan", "", context, false, false);
    settings.archive = XmlCfg::GetChildAttribute(node, "", "Symbol", "Archive", "", context, false, false);
    settings.archiveTxt = XmlCfg::GetChildAttribute(node, "", "Symbol", "ArchiveTxt", "", context, false, false);
    settings.saveMask =
        XmlCfg::GetChildAttributeInt(node, "Symbol", "SaveMask", m_saveMask, 16, "", context, false, false);
    settings.andMask =
        XmlCfg::GetChildAttributeInt(node, "Symbol", "AndMask", m_andMask, 16, "", context, false, false);
    const int32_t zero = XmlCfg::GetChildAttributeInt(node, "Symbol", "Zero", m_zero, 10, "", context, false, false);
    // The range is checked before the value is narrowed to 16 bits; afterwards 65536 would have
    // become 0 and passed.
    if (zero < 0 || zero > 2)
        XmlCfg::RaiseError(node, "Symbol", "Zero", XmlCfg::Value,
                           "illegal value! - '" + std::string(node.child("Symbol").attribute("Zero").value()) +
                               "' is not 0, 1 or 2",
                           context);
    settings.zero = static_cast<int16_t>(zero);
    settings.aggregation = ReadAggregation(node, context);
    return settings;
}

// The current spelling wins over the older one, and with neither present the signal keeps its
// aggregation. A keyword that is present but unknown is an error, not a reason to fall back.
int32_t CSignal::ReadAggregation(const pugi::xml_node& node, const std::string& context) const
{
    std::string keyword = XmlCfg::GetChildAttribute(node, "", "Symbol", "Aggregation", "", context, false, false);
    if (keyword.empty())  // the older spelling
        keyword = XmlCfg::GetChildAttribute(node, "", "Symbol", "Agregation", "", context, false, false);
    if (keyword.empty())
        return m_aggregation;
    int32_t aggregation = m_aggregation;
    if (!AggregationFromText(keyword, aggregation))
        XmlCfg::RaiseError(node, "Symbol", "Aggregation", XmlCfg::Error,
                           "undefined aggregation - '" + keyword + "' is not an aggregation the core knows (" +
                               ListAggregations() + ")",
                           context);
    return aggregation;
}

void CSignal::ApplySettings(const S_Settings& settings)
{
    m_name = settings.name;
    m_archiveChan = settings.archiveChan;
    m_archive = settings.archive;
    m_archiveTxt = settings.archiveTxt;
    m_saveMask = settings.saveMask;
    m_andMask = settings.andMask;
    m_zero = settings.zero;
    m_aggregation = settings.aggregation;
}

std::string CSignal::WriteXml() const
{
    if (m_unconfigured)
        return "";
    using TextFormat::XmlEscape;
    std::string symbol = "                <Symbol";
    // A signal without a device gets none of these five attributes, so its aggregation is not
    // written either.
    if (!m_deviceName.empty()) {
        symbol += Attribute("Device", XmlEscape(m_deviceName)) + Attribute("ChanSource", XmlEscape(m_chanSource)) +
                  Attribute("ChanNum", std::to_string(m_chanNum)) + Attribute("Zero", std::to_string(m_zero)) +
                  Attribute("Aggregation", AggregationToText(m_aggregation));
    }
    // Bits 16 to 23 decide the width: 0x12 has none of them set and is written as 0x0012, while
    // 0x20012 gives 0x20000 under this test and is written as 0x020012.
    const bool wideSaveMask = (static_cast<uint32_t>(m_saveMask) & 0x00FF0000u) != 0;
    symbol += Attribute("SaveMask", "0x" + Hex(m_saveMask, wideSaveMask ? 6 : 4));
    // A mask of 0 is still written, as 0x00; only a negative one, meaning no mask, is left out.
    if (m_andMask >= 0)
        symbol += Attribute("AndMask", "0x" + Hex(m_andMask, 2));
    if (!m_archive.empty())
        symbol += Attribute("Archive", XmlEscape(m_archive));
    if (!m_archiveChan.empty())
        symbol += Attribute("ArchiveChan", XmlEscape(m_archiveChan));
    if (!m_archiveTxt.empty())
        symbol += Attribute("ArchiveTxt", XmlEscape(m_archiveTxt));
    symbol += ">" + XmlEscape(m_symbol) + "</Symbol>";

    std::string text = std::string("            <Signal>") + kLineEnd + symbol + kLineEnd;
    if (!m_name.empty())
        text += "                <Name>" + XmlEscape(m_name) + "</Name>" + kLineEnd;
    text += std::string("            </Signal>") + kLineEnd;
    return text;
}

bool CSignal::IsValueInRawPlace() const
{
    // The channel test is needed because equal offsets say nothing about a signal that has no raw
    // value. The offsets are those last given to InitDataHandler.
    return m_channel != nullptr && m_dataHandler->GetValueOffset() == m_dataHandler->GetRawOffset();
}

void CSignal::InitDataHandler(int32_t rawOffset, int32_t rawSize, int32_t valueOffset, int32_t valueSize)
{
    // The sizes become unsigned here, so they must not be negative. Passing the signal itself lets
    // the handler ask it for types, mask and channel later.
    m_dataHandler->Init(rawOffset, static_cast<uint32_t>(rawSize), valueOffset, static_cast<uint32_t>(valueSize),
                        this);
}

std::string CSignal::GetSignalFileName() const
{
    return Poco::format("Signal_%s.dat", m_symbol);
}

std::string CSignal::GetChannelFileName(const std::string& prefix) const
{
    if (m_channel == nullptr)
        return "";
    return Poco::format("Channel_%s_%s.dat", prefix, m_channel->GetName());
}

std::string CSignal::GetTextFileName() const
{
    return Poco::format("Signal_%s.txt", m_symbol);
}

std::string CSignal::GetArchiveList(int fileKind) const
{
    switch (fileKind) {
    case SIGNAL_FILE_CHANNEL: return m_archiveChan;
    case SIGNAL_FILE_TEXT: return m_archiveTxt;
    // Any kind other than channel or text is treated as the data file, here and in GetFileName
    // alike.
    default: return m_archive;
    }
}

std::string CSignal::GetArchiveName(int index, int fileKind) const
{
    const std::vector<std::string> names = SplitAtBlanks(GetArchiveList(fileKind));
    // The sign of the index is checked before the cast, which would otherwise turn -1 into a huge
    // position.
    return (index >= 0 && index < static_cast<int>(names.size())) ? names[static_cast<size_t>(index)] : "";
}

// Splits the list just as GetArchiveName does, so the valid indices there run from 0 to this count
// minus one.
int CSignal::GetArchiveCount(int fileKind) const
{
    return static_cast<int>(SplitAtBlanks(GetArchiveList(fileKind)).size());
}

std::string CSignal::GetFileName(int fileKind, const std::string& prefix) const
{
    switch (fileKind) {
    case SIGNAL_FILE_CHANNEL: return GetChannelFileName(prefix);
    case SIGNAL_FILE_TEXT: return GetTextFileName();
    default: return GetSignalFileName();
    }
}

// Compares whole names, case included: in the list "AB C" the name "A" is not found.
bool CSignal::IsInArchive(const std::string& name, int fileKind) const
{
    for (const std::string& archive : SplitAtBlanks(GetArchiveList(fileKind)))
        if (archive == name)
            return true;
    return false;
}
