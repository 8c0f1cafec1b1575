#include "SeparateEvents.h"

#include "EventListCut.h"

#include <cstddef>
#include <cstring>

namespace SeparateEvents {

namespace {

const char kListClose[] = "</EventList>";
const char kBlanks[] = " \t\r\n";

bool IsBlank(const std::string& text, std::size_t begin, std::size_t end)
{
    for (std::size_t at = begin; at < end; ++at)
        if (std::strchr(kBlanks, text[at]) == nullptr)
            return false;
    return true;
}

bool IsText(const pugi::xml_node node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

bool HoldsMoreThanBlanks(const char* value)
{
    return value[std::strspn(value, kBlanks)] != '\0';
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

    // The text between two elements: blanks, as the saver writes it, or whatever a damage left there. Text
    // there belongs to no event: it is named and left out, and what else the stretch holds is kept.
    void ReadBetween(std::size_t begin, std::size_t end)
    {
        std::string reason;
        if (IsBlank(m_text, begin, end))
            return;
        const pugi::xml_node before = m_eventList.last_child();
        if (AppendParsed(begin, end, reason) && !LeaveOutText(before, begin, end, reason))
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

    // Removes the texts that hold more than blanks from what the stretch appended after `before`; whether
    // there were any, with where the first begins in the file.
    bool LeaveOutText(pugi::xml_node before, std::size_t begin, std::size_t end, std::string& reason)
    {
        bool leftOut = false;
        for (pugi::xml_node node = before ? before.next_sibling() : m_eventList.first_child(); node;) {
            const pugi::xml_node next = node.next_sibling();
            if (IsText(node) && HoldsMoreThanBlanks(node.value())) {
                m_eventList.remove_child(node);
                leftOut = true;
            }
            node = next;
        }
        if (leftOut)
            reason = "Offset: " + std::to_string(TextOffset(begin, end)) + ", Message: Text outside an event";
        return leftOut;
    }

    // Where the first text of the stretch that holds more than blanks begins in the file. The stretch is parsed
    // again on its own, as the list's nodes do not know where they were read.
    std::size_t TextOffset(std::size_t begin, std::size_t end) const
    {
        pugi::xml_document stretch;
        stretch.load_buffer(m_text.data() + begin, end - begin, m_options | pugi::parse_fragment);
        for (const pugi::xml_node node : stretch.children()) {
            if (!IsText(node) || !HoldsMoreThanBlanks(node.value()))
                continue;
            // The blanks before it are counted in the file: the parser has made its line ends single bytes.
            const std::ptrdiff_t offset = node.offset_debug();
            std::size_t at = offset < 0 ? begin : begin + static_cast<std::size_t>(offset);
            while (at < end && std::strchr(kBlanks, m_text[at]) != nullptr && m_text[at] != '\0')
                ++at;
            return at;
        }
        return begin;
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
    EventListCut::Cut(text, listBegin, listEnd, outcome.closed, [&reader](const EventListCut::Stretch& stretch) {
        if (stretch.kind == EventListCut::Stretch::Kind::Event)
            reader.ReadEvent(stretch.begin, stretch.end);
        else
            reader.ReadBetween(stretch.begin, stretch.end);
    });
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
