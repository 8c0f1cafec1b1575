/*
 * Resolves which calibration a named segment uses and which channel elements supply it. The
 * constructor walks the matching segments in document order, picks each one's used entry, lists
 * that entry's channels and merges the counting elements into one map, where a later segment
 * overwrites an earlier one. The lookups then only consult that map. The results hold pugixml node
 * handles, not copies, so the document must outlive them and keep those elements.
 */
#include "CfgZavCalibrationEntries.h"

#include "Channel.h"

#include "core/XmlCfg.h"

#include <Poco/Format.h>

#include <algorithm>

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
    // A channel's number is kept in 16 bits.
    key.number = XmlCfg::GetChildInt16(channelElement, "ChanNum", 0, "", context, true, true);
    key.name = FormatChannelName(key.device, key.source, key.number);
    return key;
}

std::vector<S_ChannelListing> ListChannels(const pugi::xml_node& entry, const std::string& context)
{
    std::vector<S_ChannelListing> listings;
    int position = 0;
    for (pugi::xml_node channel : entry.children("Channel")) {
        ++position;
        const std::string name = ReadChannelEntryKey(channel, context).name;
        // A linear search keeps the listings in order of first mention. With channels A (KQ), B
        // (None), A (None), A ends with positions 1 and 3 and counting position 1, while B has
        // position 2, counting position 0 and a null element.
        auto listing = std::find_if(listings.begin(), listings.end(),
                                    [&name](const S_ChannelListing& listed) { return listed.name == name; });
        // Inserting may reallocate the vector, so the iterator is taken anew from insert before it
        // is used below.
        if (listing == listings.end())
            listing = listings.insert(listings.end(), S_ChannelListing{name, {}, 0, pugi::xml_node()});
        listing->positions.push_back(position);
        if (GivesCalibration(channel)) {
            listing->countingPosition = position;
            listing->counting = channel;
        }
    }
    return listings;
}

CCfgZavSegmentCalibration::CCfgZavSegmentCalibration(const pugi::xml_node& root, const std::string& segmentName,
                                                     const std::string& context)
{
    for (pugi::xml_node segment : root.children("Segment")) {
        if (segmentName != segment.attribute("Name").value())
            continue;
        const std::string segmentContext = XmlCfg::AppendAttribute("Segment", segmentName, context);
        S_Entry entry;
        entry.used = FindUsedCalibrationEntry(segment, segmentContext);
        entry.channels =
            ListChannels(entry.used.entry, XmlCfg::AppendAttribute("UsedCalibration", entry.used.name, segmentContext));
        // Channels without a counting element are skipped, so a later segment that lists a channel
        // only with mode "None" does not erase what an earlier segment gave it. This runs before
        // the entry is moved away.
        for (const S_ChannelListing& listing : entry.channels)
            if (listing.counting)
                m_counting[listing.name] = listing.counting;
        m_entries.push_back(std::move(entry));
    }
    // Past this check there is at least one entry, which LastEntry relies on when it calls back().
    if (m_entries.empty())
        XmlCfg::RaiseError(root, Poco::format("Segment[@Name='%s']", segmentName), "", XmlCfg::Missing, "", context);
}

pugi::xml_node CCfgZavSegmentCalibration::CountingElement(const std::string& channelName) const
{
    const auto found = m_counting.find(channelName);
    return found != m_counting.end() ? found->second : pugi::xml_node();
}

pugi::xml_node CCfgZavSegmentCalibration::ChannelElement(const std::string& channelName) const
{
    const pugi::xml_node counting = CountingElement(channelName);
    // Only the counting element is tested, with no fallback: a channel given KQ first and MinMax
    // later yields null. A null counting element has an empty mode, so it yields null too.
    return GivesKQ(counting) ? counting : pugi::xml_node();
}
