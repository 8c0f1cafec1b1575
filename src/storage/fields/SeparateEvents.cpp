#include "SeparateEvents.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace SeparateEvents {

namespace {

const char kListClose[] = "</EventList>";
const char kEventOpen[] = "<Event";
const char kEventClose[] = "</Event>";
const char kBlanks[] = " \t\r\n";

// Markup whose contents are text, not tags: a tag written inside it belongs to no element.
struct TextMarkup {
    const char* open;
    const char* close;
};
const TextMarkup kTextMarkups[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};

bool StartsAt(const std::string& text, std::size_t at, const char* word)
{
    return text.compare(at, std::strlen(word), word) == 0;
}

// Where the comment, CDATA section or processing instruction that begins at `at` ends, when it ends before end;
// at otherwise. One that is not closed there is a damage of the element that holds it, not a cover over the
// rest of the list: its tags are looked for as any others.
std::size_t PastTextMarkup(const std::string& text, std::size_t at, std::size_t end)
{
    for (const TextMarkup& markup : kTextMarkups) {
        if (!StartsAt(text, at, markup.open))
            continue;
        // Looked for before end alone, so that a damaged file full of unclosed ones is still read in one pass.
        const std::size_t close =
            std::string_view(text).substr(0, end).find(markup.close, at + std::strlen(markup.open));
        return close == std::string_view::npos ? at : close + std::strlen(markup.close);
    }
    return at;
}

// Whether the tag begins at `at`; an opening tag's name must end there (a blank, '/' or '>' follows), so that
// the tag of an EventList or an EventsInfo is not taken for an Event's.
bool TagAt(const std::string& text, std::size_t at, const char* tag)
{
    const std::size_t length = std::strlen(tag);
    if (!StartsAt(text, at, tag))
        return false;
    if (tag[length - 1] == '>')
        return true;
    const char next = at + length < text.size() ? text[at + length] : '\0';
    return next != '\0' && std::strchr("/> \t\r\n", next) != nullptr;
}

// The first of the tag in [from, end) outside comments, CDATA sections and processing instructions; end when
// there is none.
std::size_t FindTag(const std::string& text, const char* tag, std::size_t from, std::size_t end)
{
    std::size_t at = text.find('<', from);
    while (at < end) {
        if (TagAt(text, at, tag))
            return at;
        const std::size_t past = PastTextMarkup(text, at, end);
        at = text.find('<', past > at ? past : at + 1);
    }
    return end;
}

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
    std::size_t at = listBegin;
    for (;;) {
        const std::size_t begin = FindTag(text, kEventOpen, at, listEnd);
        // What follows the last complete element of a list that is not closed is where the file was cut.
        if (begin == listEnd && !outcome.closed)
            break;
        reader.ReadBetween(at, begin);
        if (begin == listEnd)
            break;
        // An element whose closing tag is missing or damaged ends where the next one begins.
        const std::size_t next = FindTag(text, kEventOpen, begin + 1, listEnd);
        // Looked for before the next element alone: a file whose closing tags are all damaged is read in one pass.
        const std::size_t close = FindTag(text, kEventClose, begin, next);
        const bool ended = close != next;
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
