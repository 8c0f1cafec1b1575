// An events.xml whose writer was killed may end inside an event or without the closing lines of its
// EventList and root (a file written by an older saver lacks them until its stop). The saver writes those
// lines at its stop; the reader closes the head of a file with them to read its events one by one.
#pragma once

namespace UnfinishedEventList {

// The lines that close the EventList and the root of events.xml, as its saver writes them.
inline constexpr char kClosingLines[] = "    </EventList>\r\n</Events>\r\n";

}  // namespace UnfinishedEventList
