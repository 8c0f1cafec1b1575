#include "EventsFileReader.h"

#include "UnfinishedEventList.h"

#include "datafiles/DataFile.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

namespace EventsFileReader {

namespace {

// A text of blanks alone is kept, as an event's text was accepted (a Note of spaces reads back as sent);
// the blanks between the elements are then text nodes that every reader of the list steps over.
const unsigned int kOptions = pugi::parse_default | pugi::parse_ws_pcdata;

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

// The events of a file that does not parse whole, each parsed on its own into the list of its head.
void ReadEventByEvent(const std::string& text, pugi::xml_document& document, Result& result)
{
    const std::string opening = "<EventList>";
    const std::size_t list = text.find(opening);
    if (list != std::string::npos) {
        const std::size_t listBegin = list + opening.size();
        // The head up to the list's opening tag, closed as the saver closes the file.
        const std::string head = text.substr(0, listBegin) + "\r\n" + UnfinishedEventList::kClosingLines;
        std::string structureReason;
        if (document.load_buffer(head.data(), head.size(), kOptions))
            result.eventList = FindEventList(document, structureReason);
        if (result.eventList) {
            SeparateEvents::Outcome outcome = SeparateEvents::Append(text, listBegin, kOptions, result.eventList);
            result.extent = outcome.closed ? Extent::EventByEvent : Extent::UpToCut;
            result.unread = std::move(outcome.unread);
            return;
        }
    }
    document.reset();
}

}  // namespace

Result Read(const std::function<std::string()>& readWhole, pugi::xml_document& document)
{
    Result result;
    std::string text;
    bool missing = false;
    try {
        text = readWhole();
    } catch (const Poco::FileNotFoundException&) {
        missing = true;  // as the parser says it of a missing file: such a measurement has no events
    } catch (const Poco::Exception& e) {
        // A read that fails, an open that fails for another reason than a missing file, or a FIFO or a directory
        // under the name (never opened, nor waited for), says nothing of what the file holds: it is no damage, and
        // the caller tells it.
        if (DataFile::UnreadFileIn(e) != nullptr)
            throw;
        result.reason = Poco::format("Events.xml - Cannot open file events.xml: %s", e.displayText());
        return result;
    }
    // A missing file in the parser's own words, without opening the name once more outside the data folder's
    // rules.
    pugi::xml_parse_result parsed;
    parsed.status = pugi::status_file_not_found;
    if (!missing)
        parsed = document.load_buffer(text.data(), text.size(), kOptions);
    if (parsed) {
        result.eventList = FindEventList(document, result.reason);
        result.extent = result.eventList ? Extent::Whole : Extent::Nothing;
        return result;
    }
    result.reason = Poco::format("Events.xml - Cannot open file events.xml or file corrupted!\n\tOffset: %s, Message: %s",
                                 Poco::NumberFormatter::format(static_cast<Poco::Int64>(parsed.offset)),
                                 std::string(parsed.description()));
    ReadEventByEvent(text, document, result);
    return result;
}

}  // namespace EventsFileReader
