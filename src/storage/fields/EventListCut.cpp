#include "EventListCut.h"

#include <cstring>
#include <string_view>

namespace EventListCut {

namespace {

const char kEventOpen[] = "<Event";
const char kEventClose[] = "</Event>";

// Markup whose contents are text, not tags: a tag written inside it belongs to no element.
struct TextMarkup {
    const char* open;
    const char* close;
};
const TextMarkup kTextMarkups[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
constexpr std::size_t kTextMarkupCount = sizeof(kTextMarkups) / sizeof(kTextMarkups[0]);

bool StartsAt(const std::string& text, std::size_t at, const char* word)
{
    return text.compare(at, std::strlen(word), word) == 0;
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

// The tags of the list, element after element, in one pass over every '<' outside text markup.
class TagScanner {
public:
    TagScanner(const std::string& text, std::size_t listBegin, std::size_t listEnd)
        : m_text(text), m_list(std::string_view(text).substr(0, listEnd)), m_end(listEnd),
          m_at(text.find('<', listBegin))
    {
    }

    // The next Event opening tag; the end of the list when none is left. closing: the first Event closing tag
    // on the way to it, npos when there is none.
    std::size_t NextOpening(std::size_t& closing)
    {
        closing = std::string::npos;
        while (m_at < m_end) {
            const std::size_t at = m_at;
            const std::size_t past = PastTextMarkup(at);
            m_at = m_text.find('<', past > at ? past : at + 1);
            if (TagAt(m_text, at, kEventOpen))
                return at;
            if (closing == std::string::npos && TagAt(m_text, at, kEventClose))
                closing = at;
        }
        return m_end;
    }

private:
    // Where the comment, CDATA section or processing instruction that begins at `at` ends, when it ends before
    // the list does; at otherwise.
    std::size_t PastTextMarkup(std::size_t at)
    {
        for (std::size_t kind = 0; kind < kTextMarkupCount; ++kind) {
            const TextMarkup& markup = kTextMarkups[kind];
            if (!StartsAt(m_text, at, markup.open))
                continue;
            const std::size_t close = NextClose(kind, at + std::strlen(markup.open));
            return close == std::string_view::npos ? at : close + std::strlen(markup.close);
        }
        return at;
    }

    // The first close of the markup at or after `from` inside the list. The pass asks from ever later places:
    // a close found answers every later question up to its own place, and a search that found none answers
    // every later one, so that no byte is searched twice for the same close.
    std::size_t NextClose(std::size_t kind, std::size_t from)
    {
        std::size_t& known = m_closes[kind];
        if (known != std::string_view::npos && known < from)
            known = m_list.find(kTextMarkups[kind].close, from);
        return known;
    }

    const std::string& m_text;
    // The text up to the end of the list: a close must end before it.
    const std::string_view m_list;
    const std::size_t m_end;
    // The next '<' to look at.
    std::size_t m_at;
    // For each markup, the first close at or after where it was last looked for (npos: none), 0 before the first.
    std::size_t m_closes[kTextMarkupCount] = {};
};

}  // namespace

void Cut(const std::string& text, std::size_t listBegin, std::size_t listEnd, bool closed,
         const std::function<void(const Stretch&)>& take)
{
    TagScanner tags(text, listBegin, listEnd);
    // A closing tag before the first element closes none.
    std::size_t closing = std::string::npos;
    std::size_t at = listBegin;
    std::size_t begin = tags.NextOpening(closing);
    for (;;) {
        // What follows the last complete element of a list that is not closed is where the file was cut.
        if (begin == listEnd && !closed)
            return;
        take({Stretch::Kind::Between, at, begin});
        if (begin == listEnd)
            return;
        const std::size_t next = tags.NextOpening(closing);
        const bool ended = closing != std::string::npos;
        if (!ended && next == listEnd && !closed)
            return;
        at = ended ? closing + std::strlen(kEventClose) : next;
        take({Stretch::Kind::Event, begin, at});
        begin = next;
    }
}

}  // namespace EventListCut
