// Reading events.xml: a file that parses whole is read as it is; one that does not is read event by event, so
// that a damaged byte costs only the event that holds it, which is named by its number and byte; a file cut
// inside its list gives the events before the cut; one whose head is damaged gives none.
#include "storage/fields/EventsFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using EventsFileReader::Extent;

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Events version=\"4.1\">\r\n"
    "    <Comment></Comment>\r\n"
    "    <EventsInfo>\r\n"
    "        <LineName>Line</LineName>\r\n"
    "    </EventsInfo>\r\n"
    "    <EventList>\r\n";
const char kClosing[] = "    </EventList>\r\n</Events>\r\n";

// An Event element as the saver writes it.
std::string Event(const std::string& symbol)
{
    return "        <Event>\r\n"
           "            <Symbol Confirm=\"0\" ConfirmShift=\"0\">" + symbol + "</Symbol>\r\n"
           "            <Level>0</Level>\r\n"
           "        </Event>\r\n";
}

// events.xml with the events E1 to E4.
std::string StoredText()
{
    std::string text = kHead;
    for (const char* symbol : {"E1", "E2", "E3", "E4"})
        text += Event(symbol);
    return text + kClosing;
}

// Where the opening tag of the event with that symbol begins in the stored text.
std::size_t ByteOf(const std::string& symbol)
{
    const std::string text = StoredText();
    return text.rfind("<Event>", text.find(">" + symbol + "<"));
}

// Where the closing tag of the event with that symbol ends.
std::size_t EndOf(const std::string& symbol)
{
    const std::string text = StoredText();
    return text.find("</Event>", ByteOf(symbol)) + 8;
}

std::string EventAt(const std::string& symbol)
{
    return "event " + std::string(1, symbol[1]) + " at byte " + std::to_string(ByteOf(symbol));
}

// Replaces the text at the first place after the event's opening tag.
std::function<void(std::string&)> ReplaceIn(const std::string& symbol, const std::string& from, const std::string& to)
{
    return [=](std::string& text) { text.replace(text.find(from, ByteOf(symbol)), from.size(), to); };
}

// A NUL in the first event, which keeps every byte after it in its place, and then the change: the file is read
// event by event, as a damaged file is.
std::function<void(std::string&)> WithTheFirstEventDamaged(const std::function<void(std::string&)>& change)
{
    return [=](std::string& text) {
        ReplaceIn("E1", "<Level>0", std::string("<Level>\0", 8))(text);
        change(text);
    };
}

// Inserts the markup after the Level of the event.
std::function<void(std::string&)> InsertInside(const std::string& symbol, const std::string& markup)
{
    return ReplaceIn(symbol, "<Level>0</Level>", "<Level>0</Level>" + markup);
}

// Inserts the text between the event and the next.
std::function<void(std::string&)> InsertAfter(const std::string& symbol, const std::string& inserted)
{
    return [=](std::string& text) { text.insert(EndOf(symbol), inserted); };
}

struct Read {
    Extent extent;
    std::vector<std::string> symbols;
    std::vector<std::string> unread;  // the places named
    std::vector<std::string> reasons;
};

Read ReadText(const std::string& text)
{
    pugi::xml_document document;
    const EventsFileReader::Result result = EventsFileReader::Read([&] { return text; }, document);
    Read read{result.extent, {}, {}, {}};
    for (const pugi::xml_node event : result.eventList.children("Event"))
        read.symbols.push_back(event.child_value("Symbol"));
    for (const SeparateEvents::UnreadElement& element : result.unread) {
        read.unread.push_back(element.place);
        read.reasons.push_back(element.reason);
    }
    return read;
}

}  // namespace

TEST(EventsFileReaderTest, ADamagedByteCostsOnlyTheEventThatHoldsIt)
{
    const std::string e1 = EventAt("E1");
    const std::string e2 = EventAt("E2");
    const std::string e3 = EventAt("E3");
    const std::string e4 = EventAt("E4");
    const std::vector<std::string> all = {"E1", "E2", "E3", "E4"};
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        Extent extent;
        std::vector<std::string> symbols;
        std::vector<std::string> unread;
    } cases[] = {
        {"undamaged", [](std::string&) {}, Extent::Whole, all, {}},
        {"a NUL in a Level", ReplaceIn("E2", "<Level>0", std::string("<Level>\0", 8)), Extent::EventByEvent,
         {"E1", "E3", "E4"}, {e2}},
        {"a closing tag cut", ReplaceIn("E2", "</Event>", "</Eve   "), Extent::EventByEvent, {"E1", "E3", "E4"}, {e2}},
        {"two events side by side", [&](std::string& text) {
             ReplaceIn("E2", "</Event>", "</Eve   ")(text);
             ReplaceIn("E3", "<Level>0", "<Level>0<")(text);
         },
         Extent::EventByEvent, {"E1", "E4"}, {e2, e3}},
        {"the last event's closing tag cut", ReplaceIn("E4", "</Event>", "</Eve   "), Extent::EventByEvent,
         {"E1", "E2", "E3"}, {e4}},
        // Without its opening tag the event is text between the events: named by its byte, it takes no number.
        {"an opening tag damaged", ReplaceIn("E3", "<Event>", "<Evxnt>"), Extent::EventByEvent, {"E1", "E2", "E4"},
         {"text at byte " + std::to_string(EndOf("E2"))}},
        {"markup between two events", ReplaceIn("E1", "        <Event>", "     <  <Event>"), Extent::EventByEvent, all,
         {"text at byte " + std::to_string(EndOf("E1"))}},
        {"a NUL between two events", ReplaceIn("E1", "        <Event>", std::string("\0       <Event>", 15)),
         Extent::EventByEvent, all, {}},
        {"the root's closing tag damaged", ReplaceIn("E4", "</Events>", "</Evxnts>"), Extent::EventByEvent, all, {}},
        {"an event damaged in a file cut inside the next",
         [](std::string& text) {
             ReplaceIn("E2", "<Level>0", std::string("<Level>\0", 8))(text);
             text.resize(text.find("<Level>", ByteOf("E3")));
         },
         Extent::UpToCut, {"E1"}, {e2}},
        {"the closing lines half written", [](std::string& text) { text.resize(text.size() - 20); }, Extent::UpToCut,
         all, {}},
        {"the head damaged", [](std::string& text) { text.replace(text.find("<EventsInfo>"), 12, "<EventsInfo<"); },
         Extent::Nothing, {}, {}},
        // Tags inside comments, CDATA sections and processing instructions are not the events' tags.
        {"a CDATA section holding a closing tag",
         WithTheFirstEventDamaged(InsertInside("E2", "<Note><![CDATA[a</Event>b]]></Note>")), Extent::EventByEvent,
         {"E2", "E3", "E4"}, {e1}},
        {"a commented event inside an event",
         WithTheFirstEventDamaged(InsertInside("E2", "<!-- <Event><Symbol>X</Symbol></Event> -->")),
         Extent::EventByEvent, {"E2", "E3", "E4"}, {e1}},
        {"a commented event between two events",
         WithTheFirstEventDamaged(InsertAfter("E2", "<!-- <Event><Symbol>X</Symbol></Event> -->")),
         Extent::EventByEvent, {"E2", "E3", "E4"}, {e1}},
        {"a processing instruction holding an opening tag",
         WithTheFirstEventDamaged(InsertInside("E3", "<?note <Event> ?>")), Extent::EventByEvent, {"E2", "E3", "E4"},
         {e1}},
        // Text between the events belongs to none of them: it is named, and no event is lost for it.
        {"text between two events", WithTheFirstEventDamaged(InsertAfter("E2", "  some text  ")),
         Extent::EventByEvent, {"E2", "E3", "E4"}, {e1, "text at byte " + std::to_string(EndOf("E2"))}},
        {"a CDATA section between two events", WithTheFirstEventDamaged(InsertAfter("E2", "<![CDATA[text]]>")),
         Extent::EventByEvent, {"E2", "E3", "E4"}, {e1, "text at byte " + std::to_string(EndOf("E2"))}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string text = StoredText();
        test.damage(text);
        const Read read = ReadText(text);
        EXPECT_EQ(test.extent, read.extent);
        EXPECT_EQ(test.symbols, read.symbols);
        EXPECT_EQ(test.unread, read.unread);
    }
}

// The reason names the byte of the file where the parser failed, inside the event named.
TEST(EventsFileReaderTest, AnUnreadEventsReasonGivesTheOffsetInTheFile)
{
    std::string text = StoredText();
    const std::size_t nul = text.find("<Level>0", ByteOf("E3")) + 7;
    text[nul] = '\0';
    const Read read = ReadText(text);
    ASSERT_EQ(1u, read.reasons.size());
    const std::string offset = read.reasons[0].substr(0, read.reasons[0].find(','));
    EXPECT_EQ("Offset: " + std::to_string(nul), offset) << read.reasons[0];
    EXPECT_NE(std::string::npos, read.reasons[0].find("Message: ")) << read.reasons[0];
}

// An element read after one left out keeps its number in the file.
TEST(EventsFileReaderTest, ElementsReadKeepTheirNumbersInTheFile)
{
    const std::vector<SeparateEvents::UnreadElement> unread = {{2, 100, "event 2", ""}, {0, 200, "text", ""},
                                                              {3, 300, "event 3", ""}, {6, 600, "event 6", ""}};
    SeparateEvents::Numbering numbering(unread);
    std::vector<int> numbers;
    while (numbers.size() < 4)
        numbers.push_back(numbering.Next());
    EXPECT_EQ((std::vector<int>{1, 4, 5, 7}), numbers);
    EXPECT_EQ(1, SeparateEvents::Numbering().Next());
}

// Text between the events is named by where its stretch begins; its reason gives where the text itself begins.
TEST(EventsFileReaderTest, TextBetweenTheEventsGivesItsOffsetInTheFile)
{
    std::string text = StoredText();
    WithTheFirstEventDamaged(InsertAfter("E2", "\r\n  some text"))(text);
    const Read read = ReadText(text);
    ASSERT_EQ(2u, read.reasons.size());
    EXPECT_EQ("text at byte " + std::to_string(EndOf("E2")), read.unread[1]);
    const std::string offset = read.reasons[1].substr(0, read.reasons[1].find(','));
    EXPECT_EQ("Offset: " + std::to_string(EndOf("E2") + 4), offset) << read.reasons[1];
    EXPECT_NE(std::string::npos, read.reasons[1].find("Message: ")) << read.reasons[1];
}

namespace {

// The processor time this thread spends reading the text: the machine's other work does not count.
double ThreadSecondsToRead(const std::string& text)
{
    timespec begin{}, end{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
    pugi::xml_document document;
    const EventsFileReader::Result result = EventsFileReader::Read([&] { return text; }, document);
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    EXPECT_EQ(Extent::EventByEvent, result.extent);
    return static_cast<double>(end.tv_sec - begin.tv_sec) + static_cast<double>(end.tv_nsec - begin.tv_nsec) * 1e-9;
}

// A file of saved events up to the size, each changed by the damage.
std::string DamagedFileOf(std::size_t bytes, const std::function<std::string(const std::string&)>& damage)
{
    std::string text = kHead;
    for (int event = 0; text.size() < bytes; ++event)
        text += damage(Event("E" + std::to_string(event)));
    return text + kClosing;
}

}  // namespace

// A damaged file is read in time in proportion to its size, whatever markup its damage leaves unclosed: a file
// eight times as large takes about eight times as long, where a search from each unclosed opener to the end of
// the list would take the square of it.
TEST(EventsFileReaderTest, ADamagedFileIsReadInTimeInProportionToItsSize)
{
    const std::size_t kSmallBytes = 128 * 1024;
    const std::size_t kTimesAsLarge = 16;
    // Sixteen times in proportion (up to some twenty-five measured, as the larger file outgrows the caches),
    // two hundred and fifty-six in the square.
    const double kMostTimeRatio = 48.0;
    // The two files are read in turn, and the quickest read of each counts: a moment of load on the machine
    // falls on one read alone.
    const int kReadsOfEach = 3;
    const auto inside = [](const std::string& markup) {
        return [markup](const std::string& event) {
            return event.substr(0, event.find("</Event>")) + markup + event.substr(event.find("</Event>"));
        };
    };
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> damage;
    } cases[] = {
        {"an unclosed comment in every event", inside("<!--")},
        {"an unclosed CDATA section in every event", inside("<Note><![CDATA[</Note>")},
        {"an unclosed processing instruction in every event", inside("<?note")},
        {"a closed CDATA section before an unclosed comment in every event", inside("<Note><![CDATA[a]]></Note><!--")},
        {"every closing tag cut and an unclosed comment in every event",
         [](const std::string& event) {
             std::string damaged = event;
             damaged.replace(damaged.find("</Event>"), 8, "<!--</Eve");
             return damaged;
         }},
        {"an unclosed comment between every two events", [](const std::string& event) { return event + "<!--"; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string small = DamagedFileOf(kSmallBytes, test.damage);
        const std::string large = DamagedFileOf(kSmallBytes * kTimesAsLarge, test.damage);
        double smallSeconds = ThreadSecondsToRead(small);
        double largeSeconds = ThreadSecondsToRead(large);
        for (int read = 1; read < kReadsOfEach; ++read) {
            smallSeconds = std::min(smallSeconds, ThreadSecondsToRead(small));
            largeSeconds = std::min(largeSeconds, ThreadSecondsToRead(large));
        }
        EXPECT_LE(largeSeconds, kMostTimeRatio * smallSeconds)
            << smallSeconds << " s for " << small.size() << " bytes, " << largeSeconds << " s for " << large.size();
    }
}
