#include "CfgZavCalibrationEntries.h"

#include "Channel.h"

#include "core/XmlCfg.h"

#include <Poco/Format.h>

S_UsedCalibrationEntry FindUsedCalibrationEntry(const pugi::xml_node& segmentElement, const std::string& context)
{
    const pugi::xml_node setting = XmlCfg::GetChild(segmentElement, "Setting", "", context, true);
    const std::string used = XmlCfg::GetChildText(setting, "", "UsedCalibration", "", context, true, true);
    const pugi::xml_node list = XmlCfg::GetChild(segmentElement, "CalibrationList", "", context, true);
    for (pugi::xml_node entry : list.children("Calibration")) {
        // The first entry of that name counts; later ones are not even looked at.
        if (XmlCfg::GetChildText(entry, "", "Name", "invalid Calibration", context, true, true) == used)
            return {used, entry};
    }
    XmlCfg::RaiseError(list, "Calibration", "", XmlCfg::Error, "unknown calibration!",
                       XmlCfg::AppendAttribute("UsedCalibration", used, context));
}

S_ChannelEntryKey ReadChannelEntryKey(const pugi::xml_node& channelElement, const std::string& context)
{
    S_ChannelEntryKey key;
    key.device = XmlCfg::GetChildAttribute(channelElement, "", "ChanNum", "Device", "", context, true, false);
    key.source = XmlCfg::GetChildAttribute(channelElement, "", "ChanNum", "ChanSource", "", context, true, false);
    key.number = XmlCfg::GetChildInt(channelElement, "ChanNum", 0, "", context, true, true);
    key.name = FormatChannelName(key.device, key.source, key.number);
    return key;
}

CCfgZavSegmentCalibration::CCfgZavSegmentCalibration(const pugi::xml_node& root, const std::string& segmentName,
                                                     const std::string& context)
{
    for (pugi::xml_node segment : root.children("Segment")) {
        if (segmentName != segment.attribute("Name").value())
            continue;
        const std::string segmentContext = XmlCfg::AppendAttribute("Segment", segmentName, context);
        m_entries.push_back(FindUsedCalibrationEntry(segment, segmentContext));
        const std::string entryContext =
            XmlCfg::AppendAttribute("UsedCalibration", m_entries.back().name, segmentContext);
        for (pugi::xml_node channel : m_entries.back().entry.children("Channel"))
            if (GivesKQ(channel))
                m_channels[ReadChannelEntryKey(channel, entryContext).name] = channel;
    }
    if (m_entries.empty())
        XmlCfg::RaiseError(root, Poco::format("Segment[@Name='%s']", segmentName), "", XmlCfg::Missing, "", context);
}

pugi::xml_node CCfgZavSegmentCalibration::ChannelElement(const std::string& channelName) const
{
    const auto found = m_channels.find(channelName);
    return found != m_channels.end() ? found->second : pugi::xml_node();
}
