#include "SeparateEvents.h"

#include <cstring>
#include <string_view>

namespace SeparateEvents {

namespace {

const char kListClose[] = "</EventList>";
const char kEventOpen[] = "<Event";
const char kEventClose[] = "</Event>";

// The next opening tag of an Event element in [from, end): "<Event" followed by the tag's end or a blank, so
// that the tag of an EventList or an EventsInfo is not taken for one. end when there is none.
std::size_t FindEventOpen(const std::string& text, std::size_t from, std::size_t end)
{
    const std::size_t length = std::strlen(kEventOpen);
    for (std::size_t at = text.find(kEventOpen, from); at != std::string::npos && at < end;
         at = text.find(kEventOpen, at + 1)) {
        const char next = at + length < text.size() ? text[at + length] : '\0';
        if (next != '\0' && std::strchr("/> \t\r\n", next) != nullptr)
            return at;
    }
    return end;
}

bool IsBlank(const std::string& text, std::size_t begin, std::size_t end)
{
    for (std::size_t at = begin; at < end; ++at)
        if (std::strchr(" \t\r\n", text[at]) == nullptr)
            return false;
    return true;
}

// Reads the list's text stretch by stretch, numbering its elements as a whole document would.
class ListReader {
public:
    ListReader(const std::string& text, unsigned int options, pugi::xml_node eventList)
        : m_text(text), m_options(options), m_eventList(eventList)
    {
    }

    // An Event element: it takes a number whether it parses or not.
    void ReadEvent(std::size_t begin, std::size_t end)
    {
        std::string reason;
        if (AppendParsed(begin, end, reason))
            return;
        ++m_number;
        m_unread.push_back({m_number, begin, "event " + std::to_string(m_number) + " at byte " + std::to_string(begin),
                            reason});
    }

    // The text between two elements: blanks, as the saver writes it, or whatever a damage left there.
    void ReadBetween(std::size_t begin, std::size_t end)
    {
        std::string reason;
        if (IsBlank(m_text, begin, end) || AppendParsed(begin, end, reason))
            return;
        m_unread.push_back({0, begin, "text at byte " + std::to_string(begin), reason});
    }

    std::vector<UnreadElement> TakeUnread() { return std::move(m_unread); }

private:
    // Appends what the stretch holds when it parses; the parser's reason when it does not, and nothing of it
    // stays in the list.
    bool AppendParsed(std::size_t begin, std::size_t end, std::string& reason)
    {
        const pugi::xml_node before = m_eventList.last_child();
        const pugi::xml_parse_result parsed =
            m_eventList.append_buffer(m_text.data() + begin, end - begin, m_options | pugi::parse_fragment);
        pugi::xml_node node = before ? before.next_sibling() : m_eventList.first_child();
        if (!parsed) {
            while (node) {
                const pugi::xml_node next = node.next_sibling();
                m_eventList.remove_child(node);
                node = next;
            }
            reason = "Offset: " + std::to_string(begin + static_cast<std::size_t>(parsed.offset)) +
                     ", Message: " + parsed.description();
            return false;
        }
        for (; node; node = node.next_sibling())
            if (node.type() == pugi::node_element)
                ++m_number;
        return true;
    }

    const std::string& m_text;
    const unsigned int m_options;
    pugi::xml_node m_eventList;
    int m_number = 0;
    std::vector<UnreadElement> m_unread;
};

}  // namespace

Outcome Append(const std::string& text, std::size_t listBegin, unsigned int options, pugi::xml_node eventList)
{
    Outcome outcome;
    std::size_t listEnd = text.rfind(kListClose);
    outcome.closed = listEnd != std::string::npos && listEnd >= listBegin;
    if (!outcome.closed)
        listEnd = text.size();
    ListReader reader(text, options, eventList);
    std::size_t at = listBegin;
    for (;;) {
        const std::size_t begin = FindEventOpen(text, at, listEnd);
        // What follows the last complete element of a list that is not closed is where the file was cut.
        if (begin == listEnd && !outcome.closed)
            break;
        reader.ReadBetween(at, begin);
        if (begin == listEnd)
            break;
        // An element whose closing tag is missing or damaged ends where the next one begins.
        const std::size_t next = FindEventOpen(text, begin + 1, listEnd);
        // Looked for before the next element alone: a file whose closing tags are all damaged is read in one pass.
        const std::size_t close = std::string_view(text).substr(0, next).find(kEventClose, begin);
        const bool ended = close != std::string_view::npos;
        if (!ended && next == listEnd && !outcome.closed)
            break;
        at = ended ? close + std::strlen(kEventClose) : next;
        reader.ReadEvent(begin, at);
    }
    outcome.unread = reader.TakeUnread();
    return outcome;
}

Numbering::Numbering(const std::vector<UnreadElement>& unread)
{
    // The unread elements are in the order of the file: their numbers ascend.
    for (const UnreadElement& element : unread)
        if (element.number > 0)
            m_leftOut.push_back(element.number);
}

int Numbering::Next()
{
    ++m_number;
    for (; m_passed < m_leftOut.size() && m_leftOut[m_passed] <= m_number; ++m_passed)
        if (m_leftOut[m_passed] == m_number)
            ++m_number;
    return m_number;
}

}  // namespace SeparateEvents
