/*
 * Cuts the text behind its last complete event and appends the closing lines; without an opening
 * tag the result is empty.
 */
#include "UnfinishedEventList.h"

namespace UnfinishedEventList {

std::string Close(const std::string& text)
{
    const std::string opening = "<EventList>";
    const std::string eventEnd = "</Event>";
    const std::string::size_type list = text.find(opening);
    if (list == std::string::npos)
        return "";
    std::string::size_type keep = list + opening.size();
    const std::string::size_type lastEvent = text.rfind(eventEnd);
    // An event end before the list does not count; the list then closes empty.
    if (lastEvent != std::string::npos && lastEvent > list)
        keep = lastEvent + eventEnd.size();
    return text.substr(0, keep) + "\r\n" + kClosingLines;
}

}  // namespace UnfinishedEventList
