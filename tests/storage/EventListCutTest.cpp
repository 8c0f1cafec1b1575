// The cut of a damaged event list into its elements, made in one pass, gives the stretches that the cut which
// looked for every tag from its place again gave, on many random damaged lists: which text is an element, which
// lies between two and where a cut file ends are the same, and with them the events read and the ones named.
#include "storage/fields/EventListCut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace searched_again {

// The cut as it was made before: each tag looked for from its place to the bound of its search, and the close of
// every comment, CDATA section and processing instruction met looked for anew up to that bound. It took time
// in the square of the list's size with many openers left unclosed; its stretches are the reference here.
const char kEventOpen[] = "<Event";
const char kEventClose[] = "</Event>";

struct TextMarkup {
    const char* open;
    const char* close;
};
const TextMarkup kTextMarkups[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};

bool StartsAt(const std::string& text, std::size_t at, const char* word)
{
    return text.compare(at, std::strlen(word), word) == 0;
}

std::size_t PastTextMarkup(const std::string& text, std::size_t at, std::size_t end)
{
    for (const TextMarkup& markup : kTextMarkups) {
        if (!StartsAt(text, at, markup.open))
            continue;
        const std::size_t close =
            std::string_view(text).substr(0, end).find(markup.close, at + std::strlen(markup.open));
        return close == std::string_view::npos ? at : close + std::strlen(markup.close);
    }
    return at;
}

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

std::vector<EventListCut::Stretch> Cut(const std::string& text, std::size_t listBegin, std::size_t listEnd,
                                       bool closed)
{
    using Kind = EventListCut::Stretch::Kind;
    std::vector<EventListCut::Stretch> stretches;
    std::size_t at = listBegin;
    for (;;) {
        const std::size_t begin = FindTag(text, kEventOpen, at, listEnd);
        if (begin == listEnd && !closed)
            break;
        stretches.push_back({Kind::Between, at, begin});
        if (begin == listEnd)
            break;
        const std::size_t next = FindTag(text, kEventOpen, begin + 1, listEnd);
        const std::size_t close = FindTag(text, kEventClose, begin, next);
        const bool ended = close != next;
        if (!ended && next == listEnd && !closed)
            break;
        at = ended ? close + std::strlen(kEventClose) : next;
        stretches.push_back({Kind::Event, begin, at});
    }
    return stretches;
}

}  // namespace searched_again

const char kListHead[] = "<?xml version=\"1.0\"?>\r\n<Events>\r\n    <EventsInfo/>\r\n    <EventList>";
const char kListClosing[] = "\r\n    </EventList>\r\n</Events>\r\n";

std::string SavedEvent(int number)
{
    return "\r\n        <Event>\r\n            <Symbol>E" + std::to_string(number) +
           "</Symbol>\r\n            <Level>0</Level>\r\n        </Event>";
}

// What a damage leaves in a list or inside one of its events: markup opened or closed alone, tags cut or whole,
// tags inside text markup, stray bytes.
const std::vector<std::string>& DamageTokens()
{
    static const std::vector<std::string> tokens = {
        "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "<Event>", "<Event ", "<Event\t", "<Event/>", "</Event>",
        "</Event >", "</Eve", "<Eventx>", "<", ">", std::string(1, '\0'), " text ", "\r\n", "<Level>1</Level>",
        "<EventList>", "</EventList>", "&", "<!-->", "<?>", "--", "-", "]]", "]", "?", "<![CDATA[<Event>]]>",
        "<!-- </Event> -->", "<?p <Event> ?>"};
    return tokens;
}

// A list of saved events and damage tokens, some inside the events, closed or not, sometimes cut anywhere.
std::string RandomDamagedFile(std::mt19937& random)
{
    const std::vector<std::string>& tokens = DamageTokens();
    std::string list;
    int events = 0;
    for (unsigned item = random() % 12; item > 0; --item) {
        if (random() % 10 >= 4) {
            list += tokens[random() % tokens.size()];
            continue;
        }
        std::string event = SavedEvent(++events);
        if (random() % 2 == 0)
            event.insert(random() % (event.size() + 1), tokens[random() % tokens.size()]);
        list += event;
    }
    std::string text = kListHead + list;
    if (random() % 4 != 0)
        text += kListClosing;
    const std::size_t head = std::strlen(kListHead);
    if (random() % 5 == 0)
        text.resize(head + random() % (text.size() - head + 1));
    return text;
}

std::string Describe(const std::vector<EventListCut::Stretch>& stretches)
{
    std::ostringstream text;
    for (const EventListCut::Stretch& stretch : stretches)
        text << (stretch.kind == EventListCut::Stretch::Kind::Event ? "event " : "between ") << stretch.begin << "-"
             << stretch.end << "\n";
    return text.str();
}

}  // namespace

TEST(EventListCutTest, OnePassCutsEveryDamagedListAsTheSearchFromEachTagDid)
{
    const int kFiles = 20000;
    std::mt19937 random(20261215);
    for (int file = 0; file < kFiles; ++file) {
        const std::string text = RandomDamagedFile(random);
        const std::size_t listBegin = std::strlen(kListHead);
        // The list's end as the split finds it.
        std::size_t listEnd = text.rfind("</EventList>");
        const bool closed = listEnd != std::string::npos && listEnd >= listBegin;
        if (!closed)
            listEnd = text.size();
        std::vector<EventListCut::Stretch> stretches;
        EventListCut::Cut(text, listBegin, listEnd, closed,
                          [&stretches](const EventListCut::Stretch& stretch) { stretches.push_back(stretch); });
        const std::string expected = Describe(searched_again::Cut(text, listBegin, listEnd, closed));
        ASSERT_EQ(expected, Describe(stretches)) << "file " << file << ":\n" << text;
    }
}
