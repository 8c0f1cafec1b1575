// Where cfg_zav.xml holds a segment's calibration, found by the rules its loader follows. The loader and the
// save that writes the calibration back both find the elements here: a save that looked elsewhere would write
// where no core reads, or refuse a file that every core loads.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The calibration entry that one <Segment> element uses: the first <Calibration> of its <CalibrationList> whose
// <Name> text equals the text of its <Setting>/<UsedCalibration>, each text read whole (split by CDATA or a
// comment, it is one text). Raises the loader's reports: a missing <Setting>, <UsedCalibration> or
// <CalibrationList>, a <Calibration> without a name before the used one ("invalid Calibration"), and
// "unknown calibration!" when no entry has the used name.
struct S_UsedCalibrationEntry {
    std::string name;
    pugi::xml_node entry;
};
S_UsedCalibrationEntry FindUsedCalibrationEntry(const pugi::xml_node& segmentElement, const std::string& context);

// The channel that one <Channel> element of a calibration entry configures: the Device and ChanSource attributes and
// the number of its <ChanNum>, and the channel's name made of them.
struct S_ChannelEntryKey {
    std::string device;
    std::string source;
    int32_t number = 0;
    std::string name;
};
S_ChannelEntryKey ReadChannelEntryKey(const pugi::xml_node& channelElement, const std::string& context);

// How one calibration entry lists a channel: the positions of its <Channel> elements among the entry's (the
// first <Channel> is 1), in document order, and the element whose calibration the channel takes from the entry:
// the last that gives it one (a mode other than "None" or none, GivesCalibration), null where none does. A
// <Channel> of mode "None" leaves the calibration an earlier one gave.
struct S_ChannelListing {
    std::string name;
    std::vector<int> positions;
    int countingPosition = 0;
    pugi::xml_node counting;
};
// The channels that one calibration entry lists, in order of first mention.
std::vector<S_ChannelListing> ListChannels(const pugi::xml_node& entry, const std::string& context);

// A segment's calibration as the loader applies it: every <Segment> element of the segment's name, in document
// order, with the entry it uses. Each element's entry sets the segment's Date and Note again, so the last one's
// count; each <Channel> that gives its channel a calibration sets it again, so of a channel listed more than once
// (in one entry or in the entries of two <Segment> elements) the last such <Channel> counts, and the channel has
// k and q where that one is of mode "KQ". Names are compared whole: a segment, calibration or channel is never
// taken for another whose name merely contains its own ("Default" in "Default2", channel 1 in channel 10), and a
// quote in a name is a plain character.
class CCfgZavSegmentCalibration {
public:
    // One <Segment> element's entry and how it lists its channels.
    struct S_Entry {
        S_UsedCalibrationEntry used;
        std::vector<S_ChannelListing> channels;
    };

    // Raises the "Missing" report naming the segment when no <Segment> element has its name.
    CCfgZavSegmentCalibration(const pugi::xml_node& root, const std::string& segmentName, const std::string& context);

    // The entries of the segment's <Segment> elements, in document order.
    const std::vector<S_Entry>& Entries() const { return m_entries; }
    // The entry of the last <Segment> element, and the name it is used by.
    const S_UsedCalibrationEntry& LastEntry() const { return m_entries.back().used; }
    // The <Channel> element whose calibration the channel of that name takes; null when none gives it one.
    pugi::xml_node CountingElement(const std::string& channelName) const;
    // The <Channel> element whose k and q the channel of that name takes; null when it has no such pair.
    pugi::xml_node ChannelElement(const std::string& channelName) const;

private:
    std::vector<S_Entry> m_entries;
    // By channel name, the <Channel> element whose calibration counts.
    std::map<std::string, pugi::xml_node> m_counting;
};
