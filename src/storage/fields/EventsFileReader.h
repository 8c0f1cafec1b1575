// Reads events.xml into a document and finds its event list, saying how much of it could be read: the
// whole file; the events before a cut (a file that ends inside an event or without its closing lines is
// completed after its last complete event); or nothing (a file that is missing, does not parse, or lacks
// the Events, EventsInfo and EventList elements). The signals of a measurement do not depend on its
// events, so a measurement opens whatever its events.xml holds; the caller tells the operator what was
// not read.
#pragma once

#include <pugixml.hpp>

#include <functional>
#include <string>

namespace EventsFileReader {

enum class Extent { Whole, UpToCut, Nothing };

struct Result {
    Extent extent = Extent::Nothing;
    // Why the file was not read whole; empty when it was.
    std::string reason;
    // The EventList element of the document; null when nothing was read.
    pugi::xml_node eventList;
};

// readWhole gives the file's whole content (the loader reads it through the stored folder it holds), raising
// as DataFile::ReadWhole does: Poco::FileNotFoundException for a missing file.
Result Read(const std::function<std::string()>& readWhole, pugi::xml_document& document);

}  // namespace EventsFileReader
