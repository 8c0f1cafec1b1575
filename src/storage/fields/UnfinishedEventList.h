// An events.xml whose writer was killed may end inside an event or without the closing lines of its
// EventList and root (a file written by an older saver lacks them until its stop). Close completes such a
// text: it keeps everything up to the end of the last complete Event element (or the opening EventList
// when there is none) and appends the closing lines, so the events stored before the end can be read.
#pragma once

#include <string>

namespace UnfinishedEventList {

// The lines that close the EventList and the root of events.xml, as its saver writes them.
inline constexpr char kClosingLines[] = "    </EventList>\r\n</Events>\r\n";

// The completed text, or "" when the text holds no EventList to complete.
std::string Close(const std::string& text);

}  // namespace UnfinishedEventList
