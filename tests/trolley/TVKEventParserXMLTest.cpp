// The trolley's event XML reader: which elements it reads, where it finds the Event element, how it
// converts units and integers, and what each kind of bad input gives.

#include "TrolleyFixtures.h"

#include "trolley/TVKEventParserXML.h"

#include "model/DataEvent.h"
#include "model/DataEventParam.h"
#include "model/EventFactory.h"

#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trolleytest;

namespace {

const std::string kMinimalEvent =
    "<Event><Symbol>KM</Symbol><Origin>1</Origin><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";

// The minimal event with extra children before its end tag.
std::string EventWith(const std::string& children)
{
    return "<Event><Symbol>KM</Symbol><Origin>1</Origin><Level>0</Level><Visibility>1</Visibility><Using>0</Using>" +
           children + "</Event>";
}

class EventParserTest : public ::testing::Test {
protected:
    bool Parse(const std::string& text) { return parser.Parse(&event, text); }

    CTVKEventParserXML parser;
    CDataEvent event;
};

}  // namespace

TEST_F(EventParserTest, MinimalEventAnywhereInTheDocument)
{
    const std::string documents[] = {
        kMinimalEvent,
        "<Events><EventList>" + kMinimalEvent + "<Event><Symbol>SECOND</Symbol></Event></EventList></Events>",
        "<Other><Deep>" + kMinimalEvent + "</Deep></Other>",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        CDataEvent read;
        ASSERT_TRUE(parser.Parse(&read, document));
        EXPECT_EQ("KM", read.Content().symbol);
        EXPECT_EQ(1, read.Content().origin);
        EXPECT_EQ(0, read.Content().level);
        EXPECT_EQ(1, read.Content().visibility);
        EXPECT_EQ(0, read.Content().usingFlag);
        EXPECT_EQ("", read.Content().subType);
        EXPECT_EQ("", read.Content().description);
        EXPECT_EQ(0.0, read.Content().distanceValue);
        EXPECT_EQ("", read.Content().distanceUnit);
        EXPECT_EQ("", read.Content().distanceSymbol);
        EXPECT_EQ(0.0, read.Content().locationValue);
        EXPECT_EQ("", read.Content().locationUnit);
        EXPECT_EQ(0, read.Content().sampleIndex);
        EXPECT_EQ(0, read.GetParamCount());
        EXPECT_EQ(0, read.GetResultCount());
    }
}

TEST_F(EventParserTest, DocumentWithoutEventOrNullRecordLeavesEverything)
{
    event.Content().symbol = "kept";
    EXPECT_FALSE(Parse("<Events><EventList/></Events>"));
    EXPECT_EQ("kept", event.Content().symbol);
    EXPECT_FALSE(parser.Parse(nullptr, kMinimalEvent));
    EXPECT_FALSE(parser.ParseBuffer(nullptr, kMinimalEvent.data(), static_cast<int>(kMinimalEvent.size())));
    EXPECT_FALSE(parser.ParseEvent(&event, pugi::xml_node()));
    EXPECT_TRUE(parser.Accepts(nullptr, 0));
}

TEST_F(EventParserTest, BufferFormReadsOnlyTheGivenLength)
{
    const std::string text = kMinimalEvent + "trailing garbage <";
    EXPECT_TRUE(parser.ParseBuffer(&event, text.data(), static_cast<int>(kMinimalEvent.size())));
    EXPECT_EQ("KM", event.Content().symbol);
}

TEST_F(EventParserTest, FieldsUnitsAndIntegers)
{
    ASSERT_TRUE(Parse(EventWith("<SubType>t</SubType><Description>d &amp; e</Description>"
                                "<Distance Symbol=\"km\" Unit=\"km\">1.5</Distance>"
                                "<Location Symbol=\"ln\" Unit=\"mm\" Group=\"TVK\">250</Location>"
                                "<SampleIndex Group=\"g\">123</SampleIndex><SubName>not read</SubName>")));
    EXPECT_EQ("t", event.Content().subType);
    EXPECT_EQ("d & e", event.Content().description);
    EXPECT_DOUBLE_EQ(1500.0, event.Content().distanceValue);
    EXPECT_EQ("m", event.Content().distanceUnit);
    EXPECT_EQ("km", event.Content().distanceSymbol);
    EXPECT_DOUBLE_EQ(0.25, event.Content().locationValue);
    EXPECT_EQ("m", event.Content().locationUnit);
    EXPECT_EQ("ln", event.Content().locationSymbol);
    // The group as the event's XML is written, so that an event reads back as it was stored.
    EXPECT_EQ("TVK", event.Content().locationGroup);
    EXPECT_EQ("", event.Content().subName);
    EXPECT_EQ(123, event.Content().sampleIndex);
    EXPECT_EQ("g", event.Content().sampleIndexGroup);

    struct Row {
        const char* legend;
        const char* text;
        int64_t sampleIndex;
    };
    const Row rows[] = {
        {"cut to its low 32 bits", "4294967297", 1},
        {"negative stays negative", "-7", -7},
        {"low 32 bits read signed", "4294967295", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        CDataEvent read;
        ASSERT_TRUE(parser.Parse(&read, EventWith(std::string("<SampleIndex>") + row.text + "</SampleIndex>")));
        EXPECT_EQ(row.sampleIndex, read.Content().sampleIndex);
    }

    CDataEvent nan;
    ASSERT_TRUE(parser.Parse(&nan, EventWith("<Distance>nan</Distance>")));
    EXPECT_TRUE(std::isnan(nan.Content().distanceValue));
}

TEST_F(EventParserTest, DataWithParametersAndResults)
{
    ASSERT_TRUE(Parse(EventWith("<Data DataVersion=\"2\"><Parameter ID=\"Speed\" Unit=\"km/h\">5</Parameter>"
                                "<Parameter ID=\"Note\" Type=\"\" Format=\"%s\" Choices=\"a|b\"/>"
                                "<Result ID=\"Ok\"/></Data>")));
    EXPECT_EQ(2, event.Content().dataVersion);
    ASSERT_EQ(2, event.GetParamCount());
    const CDataEventParam* speed = event.GetParam(0);
    EXPECT_EQ("Speed", speed->GetID());
    EXPECT_EQ("5", speed->GetValue());
    EXPECT_EQ("km/h", speed->GetAttribute("Unit"));
    EXPECT_EQ(1, speed->GetAttributeCount());
    const CDataEventParam* note = event.GetParam(1);
    EXPECT_EQ(2, note->GetAttributeCount());  // the empty Type is not stored
    EXPECT_EQ("a|b", note->GetAttribute("Choices"));
    ASSERT_EQ(1, event.GetResultCount());
    EXPECT_EQ("Ok", event.GetResult(0)->GetID());
    EXPECT_EQ("", event.GetResult(0)->GetValue());
    EXPECT_EQ(0, event.GetResult(0)->GetAttributeCount());

    CDataEvent fractional;
    ASSERT_TRUE(parser.Parse(&fractional, EventWith("<Data DataVersion=\"4.1\"/>")));
    EXPECT_EQ(0, fractional.Content().dataVersion);
}

// What the core writes of an event reads back as the same event: its data version (written "1.0"), the
// location's group and every attribute of its results (a point measurement's results name their signal).
TEST_F(EventParserTest, WrittenEventReadsBackAsWritten)
{
    ASSERT_TRUE(Parse(EventWith("<Location Symbol=\"km\" Unit=\"\" Group=\"TVK\">1235.5</Location>"
                                "<Data DataVersion=\"1\"><Result ID=\"Value\" Signal=\"pmln\" Type=\"Float\" "
                                "Unit=\"m\">1.152</Result></Data>")));
    const std::string written = event.WriteXml();
    CDataEvent again;
    ASSERT_TRUE(parser.Parse(&again, written));
    EXPECT_EQ(1, again.Content().dataVersion);
    EXPECT_EQ(written, again.WriteXml());
    EXPECT_NE(std::string::npos, written.find("Signal=\"pmln\"")) << written;
    EXPECT_NE(std::string::npos, written.find("Group=\"TVK\"")) << written;
}

TEST_F(EventParserTest, BadEventsNameTheCause)
{
    struct Row {
        const char* legend;
        std::string text;
        std::function<bool(const Poco::Exception*)> nestedIsRightKind;
        std::string nestedText;  // part of the nested message; "" when any
    };
    const auto cfg = [](const Poco::Exception* e) { return dynamic_cast<const ZavCfgException*>(e) != nullptr; };
    const Row rows[] = {
        {"no symbol",
         "<Event><Origin>1</Origin><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>", cfg, "Symbol"},
        {"empty symbol",
         "<Event><Symbol/><Origin>1</Origin><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>", cfg,
         "Symbol"},
        {"level not an integer",
         "<Event><Symbol>KM</Symbol><Origin>1</Origin><Level>x</Level><Visibility>1</Visibility><Using>0</Using>"
         "</Event>",
         cfg, "Level"},
        {"no using", "<Event><Symbol>KM</Symbol><Origin>1</Origin><Level>0</Level><Visibility>1</Visibility></Event>",
         cfg, "Using"},
        {"distance not a number", EventWith("<Distance>far</Distance>"),
         [](const Poco::Exception* e) { return dynamic_cast<const ZavConvertException*>(e) != nullptr; },
         "Cannot convert into number"},
        {"unknown unit", EventWith("<Distance Unit=\"furlong\">1</Distance>"),
         [](const Poco::Exception* e) { return dynamic_cast<const ZavUnitException*>(e) != nullptr; },
         "UnitConverter::ToBase - unknown Unit='furlong'"},
        {"data without version", EventWith("<Data/>"), cfg, "DataVersion"},
        {"parameter without identifier", EventWith("<Data DataVersion=\"1\"><Parameter>5</Parameter></Data>"), cfg,
         "ID"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        CDataEvent read;
        const auto error = ExceptionOf([&] { parser.Parse(&read, row.text); });
        ASSERT_NE(nullptr, error);
        EXPECT_NE(nullptr, dynamic_cast<ZavRuntimeException*>(error.get()));
        EXPECT_EQ("TVKEventParserXML::ParseEvent - cannot parse Event", error->message());
        ASSERT_NE(nullptr, error->nested());
        EXPECT_TRUE(row.nestedIsRightKind(error->nested())) << error->nested()->displayText();
        EXPECT_NE(std::string::npos, error->nested()->message().find(row.nestedText)) << error->nested()->message();
    }

    // Every value is read before the first is stored: a bad level leaves the record as it was.
    event.Content().symbol = "kept";
    EXPECT_NE("", MessageOf([&] { Parse(EventWith("").replace(EventWith("").find("<Level>0"), 8, "<Level>z")); }));
    EXPECT_EQ("kept", event.Content().symbol);
}

// Every text is read whole, as a conforming XML reader gives it: all its text and CDATA pieces in order,
// comments left out, blanks kept. A number of blanks alone is a number not given, as before.
TEST_F(EventParserTest, TextsAreReadWhole)
{
    const struct {
        const char* legend;
        std::string description;
        std::string read;
    } rows[] = {
        {"CDATA between texts", "a<![CDATA[<b>]]>c", "a<b>c"},
        {"CDATA escaping its own end", "<![CDATA[x]]]]><![CDATA[>y]]>", "x]]>y"},
        {"a comment inside", "a<!-- not read -->b", "ab"},
        {"spaces alone", "   ", "   "},
        {"tabs and a line feed alone", "\t\n\t", "\t\n\t"},
        {"blanks around CDATA", " <![CDATA[&]]> ", " & "},
        {"blanks around a comment", " <!---->\t", " \t"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        CDataEvent read;
        ASSERT_TRUE(parser.Parse(&read, EventWith("<Description>" + row.description + "</Description>"
                                                  "<Data DataVersion=\"1\"><Parameter ID=\"p\">" +
                                                  row.description + "</Parameter></Data>")));
        EXPECT_EQ(row.read, read.Content().description);
        ASSERT_EQ(1, read.GetParamCount());
        EXPECT_EQ(row.read, read.GetParam(0)->GetValue());
    }

    CDataEvent blanks;
    ASSERT_TRUE(parser.Parse(&blanks, EventWith("<Distance> </Distance><SampleIndex>\t</SampleIndex>")));
    EXPECT_EQ(0.0, blanks.Content().distanceValue);
    EXPECT_EQ(0, blanks.Content().sampleIndex);
    EXPECT_NE("", MessageOf([&] {
        parser.Parse(&blanks, "<Event><Symbol>KM</Symbol><Origin> </Origin><Level>0</Level><Visibility>1</Visibility>"
                              "<Using>0</Using></Event>");
    })) << "a required number of blanks alone";
}

// A text that is not well-formed XML is refused with the whole text and the reason, also where the lenient
// reader would have read something from it.
TEST_F(EventParserTest, BrokenTextIsRefusedWithTheWholeTextAndTheReason)
{
    const struct {
        const char* legend;
        std::string text;
        std::string reason;
    } rows[] = {
        {"cut short", "<Events><EventList><Event><Symbol>KM</Sym", "Unclosed token"},
        {"NUL", EventWith(std::string("<Description>a") + '\0' + "b</Description>"), "Invalid token"},
        {"NUL by reference", EventWith("<Description>a&#0;b</Description>"), "invalid character number"},
        {"NUL by hexadecimal reference", EventWith("<Description>a&#x00;b</Description>"), "invalid character number"},
        {"undefined entity", EventWith("<Description>a&nbsp;b</Description>"), "Undefined entity"},
        {"bare ampersand", EventWith("<Description>a & b</Description>"), "Invalid token"},
        {"second root", "<a/>" + kMinimalEvent, "Junk after document element"},
        {"attribute twice", EventWith("<Distance Unit=\"m\" Unit=\"km\">1</Distance>"), "Duplicate attribute"},
        {"entity of a document type",
         "<!DOCTYPE Event [<!ENTITY n \"x\">]>" + EventWith("<Description>&n;</Description>"),
         "document type declaration"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        event.Content().symbol = "kept";
        const auto error = ExceptionOf([&] { Parse(row.text); });
        ASSERT_NE(nullptr, error);
        EXPECT_NE(nullptr, dynamic_cast<ZavLoaderException*>(error.get()));
        EXPECT_EQ("TVKEventParserXML - invalid event format :\n " + row.text, error->message());
        ASSERT_NE(nullptr, error->nested());
        EXPECT_NE(std::string::npos, error->nested()->message().find(row.reason)) << error->nested()->message();
        EXPECT_EQ("kept", event.Content().symbol);
    }
}

namespace {

// The event with a symbol of blanks alone, as a GUI sent it to the last version, which stored it.
std::string EventOfBlankSymbol(const std::string& symbol)
{
    return "<Event><Symbol>" + symbol +
           "</Symbol><Origin>1</Origin><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
}

}  // namespace

// A required text of blanks alone names nothing: a symbol of blanks that a GUI sends is refused as an empty one
// is. A stored event that has one (the last version stored such events) reads back as stored, from a binary
// record and from events.xml alike.
TEST_F(EventParserTest, ASymbolOfBlanksAloneIsRefusedWhenSentAndReadAsStored)
{
    for (const char* symbol : {" ", "\t\n", "  "}) {
        SCOPED_TRACE(symbol);
        const std::string text = EventOfBlankSymbol(symbol);
        const auto error = ExceptionOf([&] { Parse(text); });
        ASSERT_NE(nullptr, error);
        EXPECT_EQ("TVKEventParserXML::ParseEvent - cannot parse Event", error->message());
        ASSERT_NE(nullptr, error->nested());
        EXPECT_NE(std::string::npos, error->nested()->message().find("Value - XML Element: <Symbol>"))
            << error->nested()->message();

        CDataEvent record;
        ASSERT_TRUE(parser.ParseBuffer(&record, text.data(), static_cast<int>(text.size())));
        EXPECT_EQ(symbol, record.Content().symbol);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(("<Events><EventList>" + text + "</EventList></Events>").c_str(),
                                         pugi::parse_default | pugi::parse_ws_pcdata));
        CDataEvent listed;
        ASSERT_TRUE(parser.ParseEvent(&listed, document.select_node("//Event").node()));
        EXPECT_EQ(symbol, listed.Content().symbol);
    }
}

// An element inside a text would lose its characters without a word ("a<b>in</b>c" read as "ac"): a GUI's event
// that has one is refused, naming the text and the element, and nothing of it is stored. Stored events are read
// as before. A comment inside a text is no content and is taken.
TEST_F(EventParserTest, AnElementInsideATextIsRefusedWhenSentAndReadAsBeforeWhenStored)
{
    const struct {
        const char* legend;
        std::string text;
        std::string named;
    } rows[] = {
        {"description", EventWith("<Description>a<b>in</b>c</Description>"), "<Description> - the element <b>"},
        {"sub-type", EventWith("<SubType>a<br/>c</SubType>"), "<SubType> - the element <br>"},
        {"symbol", EventOfBlankSymbol("K<i>M</i>"), "<Symbol> - the element <i>"},
        {"a number", EventOfBlankSymbol("KM").replace(EventOfBlankSymbol("KM").find("1</Origin>"), 1, "1<x/>2"),
         "<Origin> - the element <x>"},
        {"parameter", EventWith("<Data DataVersion=\"1\"><Parameter ID=\"p\">a<b>in</b>c</Parameter></Data>"),
         "Parameter=\"p\""},
        {"result", EventWith("<Data DataVersion=\"1\"><Result ID=\"r\">a<b>in</b>c</Result></Data>"),
         "Result=\"r\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        CDataEvent sent;
        const auto error = ExceptionOf([&] { parser.Parse(&sent, row.text); });
        ASSERT_NE(nullptr, error);
        EXPECT_EQ("TVKEventParserXML::ParseEvent - cannot parse Event", error->message());
        ASSERT_NE(nullptr, error->nested());
        EXPECT_NE(nullptr, dynamic_cast<const ZavCfgException*>(error->nested()));
        EXPECT_NE(std::string::npos, error->nested()->message().find(row.named)) << error->nested()->message();
        EXPECT_EQ("", sent.Content().symbol) << "nothing of the event is stored";

        CDataEvent stored;
        EXPECT_TRUE(parser.ParseBuffer(&stored, row.text.data(), static_cast<int>(row.text.size())));
    }
    CDataEvent stored;
    const std::string description = EventWith("<Description>a<b>in</b>c</Description>");
    ASSERT_TRUE(parser.ParseBuffer(&stored, description.data(), static_cast<int>(description.size())));
    EXPECT_EQ("ac", stored.Content().description) << "as the last version read it";

    CDataEvent commented;
    ASSERT_TRUE(parser.Parse(&commented, EventWith("<Description>a<!-- c -->b</Description>")));
    EXPECT_EQ("ab", commented.Content().description);
}

// What changes nothing a reader takes from the text is no fault: blanks before the document, a byte order mark
// after its declaration, NUL bytes after its end. A record stored by another writer is read as leniently as
// such records always were, also where a text sent now is refused.
TEST_F(EventParserTest, WhatChangesNothingOfTheDocumentIsTakenAndStoredRecordsAreReadLeniently)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    const struct {
        const char* legend;
        std::string text;
    } taken[] = {
        {"blanks before the declaration", "\n \t" + declaration + kMinimalEvent},
        {"a byte order mark after the declaration", declaration + "\xEF\xBB\xBF" + kMinimalEvent},
        {"a byte order mark before the declaration", "\xEF\xBB\xBF" + declaration + kMinimalEvent},
        {"NUL bytes after the document", kMinimalEvent + std::string(3, '\0')},
        {"blanks and a NUL after the document", kMinimalEvent + "\r\n" + std::string(1, '\0')},
    };
    for (const auto& row : taken) {
        SCOPED_TRACE(row.legend);
        CDataEvent read;
        ASSERT_TRUE(parser.Parse(&read, row.text));
        EXPECT_EQ("KM", read.Content().symbol);
    }
    const std::string stored = EventWith("<Description>a&nbsp;b</Description>");
    EXPECT_NE("", MessageOf([&] { Parse(stored); })) << "sent now, it is refused";
    CDataEvent read;
    ASSERT_TRUE(parser.ParseBuffer(&read, stored.data(), static_cast<int>(stored.size())));
    EXPECT_EQ("a&nbsp;b", read.Content().description);
}

TEST_F(EventParserTest, ParameterListOfAnUnresetRecordIsRefused)
{
    // The parser expects a record in its reset state; a larger earlier parameter list cannot shrink.
    event.SetParamCapacity(3);
    const auto error = ExceptionOf([&] { Parse(EventWith("<Data DataVersion=\"1\"><Parameter ID=\"a\"/></Data>")); });
    ASSERT_NE(nullptr, error);
    ASSERT_NE(nullptr, error->nested());
    EXPECT_NE(nullptr, dynamic_cast<const ZavCollectionException*>(error->nested()));
    EXPECT_EQ("ObjectCollection - invalid size (current :3, requested :1)", error->nested()->message());
}

TEST(EventFactoryWithTrolleyParser, FactoryAnswersWithTheParser)
{
    CEventFactory factory;
    factory.SetCapacity(2);
    factory.AddParser(new CTVKEventParserXML());
    CDataEvent event;
    EXPECT_TRUE(factory.Parse(&event, kMinimalEvent));
    EXPECT_EQ("KM", event.Content().symbol);
    EXPECT_FALSE(factory.Parse(&event, "<Nothing/>"));
}
