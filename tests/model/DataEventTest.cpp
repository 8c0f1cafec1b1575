/*
 * Exercises event records from filling to writing, copying and resetting, then the parsers that
 * fill them. An event holds content fields plus lists of parameters and results, whose capacity is
 * set before entries are added, and WriteXml writes them as XML. Entries created with new pass to
 * the event once accepted, while a refused one stays with the caller. The parser tests cover
 * conversion between bytes and hexadecimal text, and a factory that goes past a refusing parser to
 * an accepting one.
 */
#include "model/DataEvent.h"
#include "model/EventFactory.h"

#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>
#include <stdexcept>

TEST(DataEventParam, AttributesInNameOrder)
{
    // The two empty arguments are not stored and the ID is not counted, which leaves Type and
    // Unit. Type is written first although the unit is passed first, because attributes follow
    // their names and not the order of setting.
    CDataEventParam speed("Speed", "12.5", "km/h", "Float", "", "");
    EXPECT_EQ(2, speed.GetAttributeCount());
    EXPECT_EQ("<Parameter ID=\"Speed\" Type=\"Float\" Unit=\"km/h\">12.5</Parameter>", speed.ToXml("Parameter"));
    // An empty value neither overwrites nor removes an attribute, so km/h survives. Setting m/s
    // twice replaces the value and adds no second entry.
    speed.SetAttribute("Unit", "");
    EXPECT_EQ("km/h", speed.GetUnit());
    speed.SetAttribute("Unit", "m/s");
    speed.SetAttribute("Unit", "m/s");
    EXPECT_EQ(2, speed.GetAttributeCount());
    std::string name = "kept", value = "kept";
    // An index past the last attribute leaves both output strings as they were, so a caller must
    // not take them for a result.
    speed.GetAttributeAt(5, name, value);
    EXPECT_EQ("kept", name);

    CDataEventParam empty;
    empty.SetIdValue("X", "");
    EXPECT_EQ("<Result ID=\"X\"></Result>", empty.ToXml("Result"));
    try {
        // Reading a unit that was never set throws instead of returning an empty text. The exact
        // message is part of what is checked.
        empty.GetUnit();
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("invalid map<K, T> key", e.what());
    }
    empty.SetAttribute("Format", "%d");
    empty.CopyFrom(speed);
    EXPECT_EQ(2, empty.GetAttributeCount());  // the source's attributes replace all of the target's
    EXPECT_EQ("Speed", empty.GetID());
}

TEST(DataEvent, FreshEventWritesItsDefaults)
{
    // Nothing is set, so the text shows the defaults: the distance is nan while the location is 0,
    // and the sample index is -1. The SubType, SubName, Group and Code parts seen in the full
    // event below are left out while they are empty.
    CDataEvent event;
    EXPECT_EQ("        <Event>\r\n"
              "            <Symbol Confirm=\"0\" ConfirmShift=\"0\"></Symbol>\r\n"
              "            <Origin>0</Origin>\r\n"
              "            <Description></Description>\r\n"
              "            <Distance Symbol=\"\" Unit=\"\">nan</Distance>\r\n"
              "            <Location Symbol=\"\" Unit=\"\">0</Location>\r\n"
              "            <SampleIndex>-1</SampleIndex>\r\n"
              "            <Level>0</Level>\r\n"
              "            <Visibility>0</Visibility>\r\n"
              "            <Using>0</Using>\r\n"
              "            <Data DataVersion=\"0.0\">\r\n"
              "            </Data>\r\n"
              "        </Event>\r\n",
              event.WriteXml());
}

TEST(DataEvent, FullEventWritesEveryLineAndReadsBackEscaped)
{
    CDataEvent event;
    event.Content().symbol = "KM";
    event.Content().confirm = 1;
    event.Content().confirmShift = -2;
    event.Content().subType = "A<B";
    event.Content().subName = "Name & Co";
    event.Content().origin = 3;
    event.Content().description = "Operator's \"note\"";
    event.Content().distanceSymbol = "DIST";
    event.Content().distanceUnit = "km";
    // Held in metres and divided on writing because the unit is km: 1234.25 becomes 1.23425. The
    // location, with unit m, is written unchanged as 12.5.
    event.Content().distanceValue = 1234.25;
    event.Content().locationSymbol = "LOC";
    event.Content().locationUnit = "m";
    event.Content().locationValue = 12.5;
    event.Content().locationGroup = "G1";
    event.Content().sampleIndex = 42;
    event.Content().dataVersion = 12;
    event.Content().codeText = "ABCDEF";
    event.Content().codeType = "HEX";
    // The capacity must cover the entries added after it, as adding to a full list throws. Two
    // parameters share one ID on purpose, to show that duplicates are accepted.
    event.SetParamCapacity(2);
    event.AddParam(new CDataEventParam("Speed", "12.5", "km/h", "Float", "", ""));
    event.AddParam(new CDataEventParam("Speed", "second", "", "", "", ""));
    event.SetResultCapacity(1);
    event.AddResult(new CDataEventParam("Gauge", "<1435>", "mm", "", "", ""));

    const std::string xml = event.WriteXml();
    EXPECT_NE(std::string::npos, xml.find("            <SubType>A&lt;B</SubType>\r\n            <SubName>Name &amp; Co</SubName>\r\n"));
    EXPECT_NE(std::string::npos, xml.find("<Distance Symbol=\"DIST\" Unit=\"km\">1.23425</Distance>"));
    EXPECT_NE(std::string::npos, xml.find("<Location Symbol=\"LOC\" Unit=\"m\" Group=\"G1\">12.5</Location>"));
    EXPECT_NE(std::string::npos, xml.find("<SampleIndex>42</SampleIndex>"));
    EXPECT_NE(std::string::npos, xml.find("<Data DataVersion=\"12.0\">\r\n                <Parameter ID=\"Speed\""));
    // The byte count is the length of the code text, 6 characters for ABCDEF, and not the 3 bytes
    // these digits would stand for.
    EXPECT_NE(std::string::npos, xml.find("<Code bytes=\"6\" Type=\"HEX\">ABCDEF</Code>\r\n        </Event>\r\n"));

    // Reading the text back with pugixml shows that the escaping is reversible: quotes, angle
    // brackets and the apostrophe return as they were set.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str()));
    const pugi::xml_node node = document.child("Event");
    EXPECT_STREQ("Operator's \"note\"", node.child("Description").text().get());
    EXPECT_STREQ("A<B", node.child("SubType").text().get());
    EXPECT_STREQ("<1435>", node.child("Data").child("Result").text().get());

    EXPECT_EQ("Speed", event.FindParam("Speed")->GetID());
    EXPECT_EQ("12.5", event.GetParamValueByName("Speed"));  // the first of two with one ID
    // IDs are matched with regard to case, and a miss gives null instead of an exception.
    EXPECT_EQ(nullptr, event.FindParam("speed"));
    CDataEventParam extra;  // refused, so it stays the caller's
    EXPECT_THROW(event.AddResult(&extra), ZavCollectionException);
}

TEST(DataEvent, CopyFromIsDeepAndLeavesTheExtraText)
{
    CDataEvent source;
    source.Content().symbol = "P";
    source.SetExtraText("extra");
    source.SetEventState(3);
    source.SetCode("\x01\x02", 2);
    // Room for five with only two used, so that the refused third parameter below shows the copy
    // sized by the count and not by this capacity.
    source.SetParamCapacity(5);
    source.AddParam(new CDataEventParam("A", "1", "", "", "", ""));
    source.AddParam(new CDataEventParam("B", "2", "", "", "", ""));
    source.SetResultCapacity(3);
    source.AddResult(new CDataEventParam("R", "3", "", "", "", ""));

    CDataEvent copy;
    copy.SetExtraText("mine");
    copy.CopyFrom(&source);
    EXPECT_EQ("P", copy.Content().symbol);
    EXPECT_TRUE(copy.IsEventState3());
    // The copy ends with neither text: its own is gone and the source's is not carried over.
    EXPECT_EQ("", copy.GetExtraText());
    ASSERT_EQ(2, copy.GetCodeSize());
    // Different addresses mean that the copy has its own code buffer and its own parameters, so
    // that either event can be changed or destroyed without the other.
    EXPECT_NE(source.GetCode(), copy.GetCode());
    EXPECT_NE(source.GetParam(0), copy.GetParam(0));
    EXPECT_EQ("2", copy.GetParamValue(1));
    EXPECT_EQ("3", copy.GetResultValueByName("R"));
    CDataEventParam extra;  // refused, so it stays the caller's
    EXPECT_THROW(copy.AddParam(&extra), ZavCollectionException);  // capacity 2 like the count

    try {
        copy.CopyFrom(static_cast<const CDataEvent*>(nullptr));
        FAIL();
    } catch (const ZavRuntimeException& e) {
        EXPECT_EQ("CDataEvent::CopyFrom - invalid data handler of source event!", e.message());
    }
    // The refused copy still empties the target: its two parameters are gone after the exception,
    // so a caller cannot count on the old content.
    EXPECT_EQ(0, copy.GetParamCount());
}

namespace {

// A parser with a fixed answer. It stores the text as the symbol only when it accepts, so the
// symbol shows that an accepting parser was reached.
class AnswerParser : public CEventParserXML {
public:
    explicit AnswerParser(bool answer) : m_answer(answer) {}
    bool Parse(CDataEvent* event, const std::string& text) override
    {
        if (m_answer)
            event->Content().symbol = text;
        return m_answer;
    }

private:
    bool m_answer;
};

}  // namespace

TEST(EventParser, HexCodesBothWays)
{
    CEventParser parser;
    // The zero byte at the end checks that the given length decides where the code stops, not a
    // terminator.
    const unsigned char bytes[] = {0x01, 0xAB, 0x00};
    EXPECT_EQ("01AB00", parser.CodeToHex(bytes, 3));
    EXPECT_EQ("", parser.CodeToHex(bytes, 0));

    struct Row {
        const char* text;
        int capacity;
        bool result;
        int size;
        std::string bytes;
    };
    // An odd last digit becomes a byte of its own here, so ABC gives AB and 0C, unlike the file
    // separator, which drops it. Text with a wrong digit returns false and leaves the size at 3.
    for (const Row& row : std::vector<Row>{{"01ab00", 3, true, 3, std::string("\x01\xAB\x00", 3)},
                                           {"", 3, true, 0, ""},
                                           {"0G", 3, false, 3, ""},
                                           {"ABC", 3, true, 2, "\xAB\x0C"}}) {
        SCOPED_TRACE(row.text);
        char buffer[8] = {};
        // The size goes in as the capacity of the buffer and comes back as the number of bytes
        // written, so it has to be set again before each call.
        int size = row.capacity;
        EXPECT_EQ(row.result, parser.HexToCode(row.text, buffer, size));
        EXPECT_EQ(row.size, size);
        EXPECT_EQ(row.bytes, std::string(buffer, row.bytes.size()));
    }
    char small[2];
    int size = 2;
    try {
        parser.HexToCode("01ab00", small, size);
        FAIL();
    } catch (const ZavRuntimeException& e) {
        EXPECT_EQ("CEVentParser - small data buffer!", e.message());
        // Overflow is noticed only at the third byte: the two that fit are already in the buffer
        // when the exception comes.
        EXPECT_EQ('\xAB', small[1]);
    }
    EXPECT_THROW(parser.HexToCode("00", nullptr, size), ZavRuntimeException);
    CDataEvent event;
    // The plain parser converts codes but cannot parse an event; that takes a derived class which
    // overrides Parse.
    EXPECT_THROW(parser.Parse(&event, "x"), ZavModelException);
}

TEST(EventFactory, FirstAcceptingParserWins)
{
    CDataEvent event;
    CEventFactory empty;
    // With no parser to accept the text the answer is false, not an exception.
    EXPECT_FALSE(empty.Parse(&event, "x"));

    CEventFactory factory;
    factory.SetCapacity(2);
    factory.AddParser(new AnswerParser(false));
    factory.AddParser(new AnswerParser(true));
    EXPECT_TRUE(factory.Parse(&event, "text"));
    EXPECT_EQ("text", event.Content().symbol);
    CEventParser* third = new CEventParser();
    EXPECT_THROW(factory.AddParser(third), ZavCollectionException);
    // The full factory did not take this parser, so it is deleted here; the two accepted ones are
    // left to the factory.
    delete third;
}

TEST(DataEvent, AnUnusedRecordReadsAsAnEmptyEventAndHoldsNoContentUntilFilled)
{
    CDataEvent event;
    // Reading through a const reference selects the const Content(), which shows default values
    // without creating any content.
    const CDataEvent& unused = event;
    EXPECT_FALSE(event.HasContent());
    EXPECT_EQ("", unused.Content().symbol);
    EXPECT_EQ(-1, unused.Content().sampleIndex);
    EXPECT_TRUE(std::isnan(unused.Content().distanceValue));
    EXPECT_EQ(0, unused.GetParamCount());
    EXPECT_EQ(nullptr, unused.FindResult("x"));
    EXPECT_EQ("", unused.GetExtraText());
    event.ClearParams();
    EXPECT_FALSE(event.HasContent()) << "reading and clearing allocate nothing";

    CDataEvent copy;
    copy.CopyFrom(&event);
    EXPECT_FALSE(copy.HasContent()) << "a copy of an unused event stays unused";

    event.Content().symbol = "Km";
    event.SetParamCapacity(1);
    event.AddParam(new CDataEventParam("Speed", "12.5", "km/h", "Float", "", ""));
    EXPECT_TRUE(event.HasContent());
    copy.CopyFrom(&event);
    EXPECT_EQ("Km", copy.Content().symbol);
    EXPECT_EQ("12.5", copy.GetParamValueByName("Speed"));
    // Reset drops the content itself and not just its values, which is why HasContent turns false
    // again.
    event.Reset();
    EXPECT_FALSE(event.HasContent()) << "a reset record returns to its unused size";
    EXPECT_EQ("Km", copy.Content().symbol) << "the copy owns its own content";
}
