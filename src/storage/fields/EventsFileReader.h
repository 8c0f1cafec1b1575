// Reads events.xml into a document and finds its event list, saying how much of it could be read: the
// whole file; each event on its own, when the file does not parse whole (a damaged byte spoils only the
// event that holds it: the others are read, the unreadable ones named by their number and byte); the
// events before a cut, when the file ends inside the list (as a writer that was killed leaves it); or
// nothing (a file that is missing, one whose head up to the event list does not parse, or one that lacks
// the Events, EventsInfo and EventList elements). The signals of a measurement do not depend on its events,
// so a measurement opens whatever its events.xml holds; the caller tells the operator what was not read.
#pragma once

#include "SeparateEvents.h"

#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

namespace EventsFileReader {

enum class Extent { Whole, EventByEvent, UpToCut, Nothing };

struct Result {
    Extent extent = Extent::Nothing;
    // Why the file was not read whole, in the parser's words; empty when it was.
    std::string reason;
    // The EventList element of the document; null when nothing was read.
    pugi::xml_node eventList;
    // The events left out of a file read event by event or up to a cut, in the order of the file.
    std::vector<SeparateEvents::UnreadElement> unread;
};

// readWhole gives the file's whole content (the loader reads it through the stored folder it holds), raising
// as DataFile::ReadWhole does: Poco::FileNotFoundException for a missing file. A file that is there and cannot
// be opened or read (DataFile::UnreadFileIn: a read that fails, its open included, or no regular file under the
// name) is raised again: the file may be whole, and only its read failed.
Result Read(const std::function<std::string()>& readWhole, pugi::xml_document& document);

}  // namespace EventsFileReader
