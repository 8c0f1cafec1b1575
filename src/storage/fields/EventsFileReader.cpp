#include "EventsFileReader.h"

#include "UnfinishedEventList.h"

#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/StreamCopier.h>

namespace EventsFileReader {

namespace {

// The EventList of a loaded document; null with the missing element named in the reason.
pugi::xml_node FindEventList(const pugi::xml_document& document, std::string& reason)
{
    const pugi::xml_node root = document.child("Events");
    const char* missing = !root                          ? "Events"
                          : !root.child("EventsInfo")    ? "EventsInfo"
                          : !root.child("EventList")     ? "EventList"
                                                         : nullptr;
    if (missing != nullptr) {
        reason = Poco::format("Events.xml - the file has no element <%s>", std::string(missing));
        return pugi::xml_node();
    }
    return root.child("EventList");
}

std::string ReadText(const std::string& path)
{
    std::string text;
    try {
        Poco::FileInputStream file(path, std::ios::in | std::ios::binary);
        Poco::StreamCopier::copyToString(file, text);
    } catch (const Poco::Exception&) {
        text.clear();
    }
    return text;
}

}  // namespace

Result Read(const std::string& path, pugi::xml_document& document)
{
    Result result;
    const pugi::xml_parse_result parsed = document.load_file(path.c_str());
    if (parsed) {
        result.eventList = FindEventList(document, result.reason);
        result.extent = result.eventList ? Extent::Whole : Extent::Nothing;
        return result;
    }
    result.reason = Poco::format("Events.xml - Cannot open file events.xml or file corrupted!\n\tOffset: %s, Message: %s",
                                 Poco::NumberFormatter::format(static_cast<Poco::Int64>(parsed.offset)),
                                 std::string(parsed.description()));
    // A file cut after some of its events still holds those: they are read up to the cut.
    const std::string completed = UnfinishedEventList::Close(ReadText(path));
    std::string structureReason;
    if (!completed.empty() && document.load_buffer(completed.data(), completed.size()))
        result.eventList = FindEventList(document, structureReason);
    if (result.eventList)
        result.extent = Extent::UpToCut;
    else
        document.reset();
    return result;
}

}  // namespace EventsFileReader
