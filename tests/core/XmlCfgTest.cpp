#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include "LogCapture.h"

#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

namespace {

const char* const kCfg = R"(<CFGZAVvNET>
  <Cfg Version="3" Empty="">
    <Name>Trolley</Name>
    <Blank></Blank>
    <Spaces><![CDATA[  ]]></Spaces>
    <Int>42</Int>
    <Number>1.5</Number>
  </Cfg>
  <Segments><Group Name="A"><Limit>7</Limit></Group></Segments>
</CFGZAVvNET>)";

class XmlCfgTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(document.load_string(kCfg)); }

    pugi::xml_node Root() { return document.child("CFGZAVvNET"); }
    pugi::xml_node Cfg() { return Root().child("Cfg"); }

    // The report of the raised ZavCfgException, or "" when nothing was raised.
    static std::string Report(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const ZavCfgException& e) {
            EXPECT_EQ(1, e.code());
            return e.message();
        }
        return "";
    }

    pugi::xml_document document;
    const std::string context = XmlCfg::AppendAttribute("Source", "cfg_zav.xml", "");
};

}  // namespace

TEST_F(XmlCfgTest, MissingRequiredChildNamesSourceKindElementAndPosition)
{
    pugi::xml_document empty;
    empty.load_string("<CFGZAVvNET/>");
    EXPECT_EQ("cfg_zav.xml:  Missing - XML Element: <Cfg>, XML position:\\CFGZAVvNET\\Cfg",
              Report([&] { XmlCfg::GetChild(empty.child("CFGZAVvNET"), "Cfg", "", context, true); }));
    EXPECT_FALSE(XmlCfg::GetChild(empty.child("CFGZAVvNET"), "Cfg", "", context, false));
}

TEST_F(XmlCfgTest, TextAndAttributeLookups)
{
    struct Row {
        const char* legend;
        std::function<std::string()> lookup;
        std::string value;   // expected result when nothing is raised
        std::string report;  // expected report when raised
    };
    const std::vector<Row> rows = {
        {"child text", [&] { return XmlCfg::GetChildText(Cfg(), "d", "Name", "", context, true, true); }, "Trolley", ""},
        {"empty child text, not required", [&] { return XmlCfg::GetChildText(Cfg(), "d", "Blank", "", context, true, false); }, "d", ""},
        {"empty child text, required",
         [&] { return XmlCfg::GetChildText(Cfg(), "d", "Blank", "rule", context, true, true); }, "",
         "cfg_zav.xml:  Value - XML Element: <Blank> - rule, XML position:\\CFGZAVvNET\\Cfg\\Blank"},
        // Configurations and stored files are read as they always were: blanks are a text like any other.
        {"required child text of blanks alone",
         [&] { return XmlCfg::GetChildText(Cfg(), "d", "Spaces", "", context, true, true); }, "  ", ""},
        {"missing child text, optional", [&] { return XmlCfg::GetChildText(Cfg(), "d", "Nope", "", context, false, true); }, "d", ""},
        {"attribute", [&] { return XmlCfg::GetAttribute(Cfg(), "d", "Version", "", context, true, true); }, "3", ""},
        {"missing attribute",
         [&] { return XmlCfg::GetAttribute(Cfg(), "d", "Nope", "", context, true, true); }, "",
         "cfg_zav.xml:  Missing - XML Element: <Cfg Nope=???>, XML position:\\CFGZAVvNET\\Cfg"},
        {"empty attribute",
         [&] { return XmlCfg::GetAttribute(Cfg(), "d", "Empty", "", context, false, true); }, "",
         "cfg_zav.xml:  Value - XML Element: <Cfg Empty=???>, XML position:\\CFGZAVvNET\\Cfg"},
        {"child attribute", [&] { return XmlCfg::GetChildAttribute(Root(), "d", "Cfg", "Version", "", context, true, true); }, "3", ""},
        {"own attribute by empty child name", [&] { return XmlCfg::GetChildAttribute(Cfg(), "d", "", "Version", "", context, true, true); }, "3", ""},
        {"attribute of missing child",
         [&] { return XmlCfg::GetChildAttribute(Root(), "d", "Other", "Version", "", context, true, true); }, "",
         "cfg_zav.xml:  Missing - XML Element: <Other Version=???>, XML position:\\CFGZAVvNET\\Other"},
        {"empty node text, optional", [&] { return XmlCfg::GetText(Cfg().child("Blank"), "d", "", context, false); }, "d", ""},
        {"empty node text, required",
         [&] { return XmlCfg::GetText(Cfg().child("Blank"), "d", "", context, true); }, "",
         "cfg_zav.xml:  Missing - XML Element: <Blank>, XML position:\\CFGZAVvNET\\Cfg\\Blank"},
        {"context item replaces its key in the position",
         [&] {
             return XmlCfg::GetChildText(Root().child("Segments").child("Group"), "", "Nope", "",
                                         XmlCfg::AppendAttribute("Group", "A", context), true, true);
         },
         "", "cfg_zav.xml:  Missing - XML Element: <Nope>, XML position:\\CFGZAVvNET\\Segments\\Group=\"A\"\\Nope"},
        {"context without source starts with a colon",
         [&] { return XmlCfg::GetChildText(Cfg(), "", "Nope", "", "", true, true); }, "",
         ":  Missing - XML Element: <Nope>, XML position:\\CFGZAVvNET\\Cfg\\Nope"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        std::string value;
        EXPECT_EQ(row.report, Report([&] { value = row.lookup(); }));
        if (row.report.empty()) {
            EXPECT_EQ(row.value, value);
        }
    }
}

// A stored file's number is read as the core's files have always been read: the number at the start of the text.
// Text after it (a blank, a unit, a decimal comma's fraction) is warned about, naming the file and the value; only
// a text with no number at its start is refused, naming the value.
TEST_F(XmlCfgTest, AStoredFilesNumbersAreTheNumberAtTheStartOfTheText)
{
    auto withChild = [](const std::string& text) {
        auto doc = std::make_shared<pugi::xml_document>();
        doc->append_child("N").append_child(pugi::node_pcdata).set_value(text.c_str());
        return doc;
    };
    const std::string ctx;
    const XmlCfg::FileInReading reading("/data/measurement/cfg_zav.xml");
    CLogCapture log("ZavLogger");
    struct IntRow {
        const char* text;
        bool raises;
        bool warned;
        int32_t value;
    };
    for (const IntRow& row : std::vector<IntRow>{{" 12", false, false, 12},
                                                 {"12 ", false, true, 12},
                                                 {"1.5", false, true, 1},
                                                 {"-7", false, false, -7},
                                                 {"4294967297", false, false, 1},
                                                 {"1,000", false, true, 1},
                                                 {"abc", true, false, 0},
                                                 {"0x10", true, false, 0},
                                                 {"99999999999999999999", true, false, 0}}) {
        SCOPED_TRACE(row.text);
        log.Clear();
        auto doc = withChild(row.text);
        std::string report = Report([&] { EXPECT_EQ(row.value, XmlCfg::GetChildInt(*doc, "N", 0, "", ctx, true, true)); });
        EXPECT_EQ(row.raises, report.find(":  Value - XML Element: <N> - '" + std::string(row.text) + "' is not a number") == 0)
            << report;
        if (row.raises) {
            EXPECT_NE(std::string::npos, report.find("(file /data/measurement/cfg_zav.xml)")) << report;
        }
        ASSERT_EQ(row.warned ? 1u : 0u, log.Lines().size());
        if (row.warned) {
            EXPECT_EQ("/data/measurement/cfg_zav.xml: the value '" + std::string(row.text) + "' of XML Element: <N> is read as " +
                          std::to_string(row.value) + "; the text after the number is ignored, XML position:\\N",
                      log.Lines()[0]);
        }
    }
    EXPECT_EQ(0, Report([&] { XmlCfg::GetChildInt64(*withChild("abc"), "N", "", ctx); }).find(":  Error - "));
    EXPECT_EQ(0, XmlCfg::GetChildInt64(*withChild(""), "N", "", ctx));
    EXPECT_EQ(9000000000LL, XmlCfg::GetChildInt64(*withChild("9000000000"), "N", "", ctx));

    EXPECT_EQ(0.25, XmlCfg::GetChildDouble(*withChild("0.25m"), "N", "", ctx, true, true, 0));
    EXPECT_EQ(0, Report([&] { XmlCfg::GetChildDouble(*withChild("m0.25"), "N", "", ctx, true, true, 0); }).find(":  Error - "));
    EXPECT_TRUE(std::isnan(XmlCfg::GetChildDouble(*withChild("nan"), "N", "", ctx, true, true, 0)));
    EXPECT_EQ(2.5e-3, XmlCfg::GetChildDouble(*withChild("2.5e-3"), "N", "", ctx, true, true, 0));
    EXPECT_EQ(9.0, XmlCfg::GetChildDouble(*withChild(""), "N", "", ctx, true, false, 9.0));
    EXPECT_EQ(9.0, XmlCfg::GetChildDouble(*withChild("x"), "Other", "", ctx, false, false, 9.0));

    pugi::xml_document attr;
    attr.load_string("<R><C Mask=\"FF\" Dec=\"12\" Bad=\"G1\"/></R>");
    EXPECT_EQ(255, XmlCfg::GetChildAttributeInt(attr.child("R"), "C", "Mask", 0, 16, "", ctx, true, true));
    EXPECT_EQ(12, XmlCfg::GetChildAttributeInt(attr.child("R"), "C", "Dec", 0, 10, "", ctx, true, true));
    EXPECT_EQ(5, XmlCfg::GetChildAttributeInt(attr.child("R"), "C", "Nope", 5, 10, "", ctx, false, false));
    EXPECT_EQ(":  Error - XML Element: <C Bad=???> - 'G1' is not a number, XML position:\\R\\C (file "
              "/data/measurement/cfg_zav.xml)",
              Report([&] { XmlCfg::GetChildAttributeInt(attr.child("R"), "C", "Bad", 0, 16, "", ctx, true, true); }));
}

// A configuration's number is read whole, blanks around it aside: a text that is not wholly a finite number, or that
// underflows, is refused naming the file, the element, the text and why, where a stored file's reader takes the
// number at its start ("0,004" as 0) or takes an underflow as 0.
TEST_F(XmlCfgTest, AConfigurationsNumbersAreReadWhole)
{
    const std::string path = "/data/measurement/cfg_zav.xml";
    const XmlCfg::FileInReading reading(path);
    CLogCapture log("ZavLogger");
    const auto withChild = [](const std::string& text) {
        auto doc = std::make_shared<pugi::xml_document>();
        doc->append_child("N").append_child(pugi::node_pcdata).set_value(text.c_str());
        return doc;
    };
    const auto refusal = [&](const char* kind, const std::string& element, const std::string& said) {
        return "cfg_zav.xml:  " + std::string(kind) + " - XML Element: " + element + " - " + said +
               ", XML position:\\N (file " + path + ")";
    };
    struct Row {
        std::string text;
        double value;        // read as this where said is empty
        std::string said;    // the refusal's reason
        bool storedRefused;  // whether a stored file's reader refuses it too
        double storedValue;  // else what it gives
    };
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const std::vector<Row> rows = {
        {"0,004", 0, "'0,004' is not a number", false, 0},
        {"4,5", 0, "'4,5' is not a number", false, 4},
        {"0.004abc", 0, "'0.004abc' is not a number", false, 0.004},
        {"1e", 0, "'1e' is not a number", false, 1},
        {"1e-400", 0, "'1e-400' underflows: it is too close to 0 for a double", false, 0},
        {"1e-400 ", 0, "'1e-400 ' underflows: it is too close to 0 for a double", true, 0},
        {"1e400 ", 0, "'1e400 ' is not a finite number", true, 0},
        {"inf", 0, "'inf' is not a finite number", false, inf},
        {"nan", 0, "'nan' is not a finite number", false, nan},
        {"0x10", 0, "'0x10' is not a number", true, 0},
        {" 0.004 ", 0.004, "", false, 0.004},
        {"\t-2.5e-3\r\n", -2.5e-3, "", false, -2.5e-3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("'" + row.text + "'");
        const auto doc = withChild(row.text);
        log.Clear();
        {
            const XmlCfg::NumbersOf numbers(XmlCfg::NumberSource::Configuration);
            double value = 0;
            const std::string report =
                Report([&] { value = XmlCfg::GetChildDouble(*doc, "N", "", context, true, true, 9.0); });
            EXPECT_EQ(row.said.empty() ? "" : refusal("Error", "<N>", row.said), report);
            if (row.said.empty()) {
                EXPECT_EQ(row.value, value);
            }
            EXPECT_TRUE(log.Lines().empty()) << "nothing is read with a warning";
        }
        // The same text in a stored file: read as before, the number at its start.
        double stored = 0;
        const std::string storedReport =
            Report([&] { stored = XmlCfg::GetChildDouble(*doc, "N", "", context, true, true, 9.0); });
        EXPECT_EQ(row.storedRefused, !storedReport.empty()) << storedReport;
        if (!row.storedRefused) {
            EXPECT_TRUE(std::isnan(row.storedValue) ? std::isnan(stored) : stored == row.storedValue) << stored;
        }
    }

    // Whole numbers and an attribute's number take the same rule.
    const XmlCfg::NumbersOf numbers(XmlCfg::NumberSource::Configuration);
    const struct {
        std::string text;
        int32_t value;
        std::string said;
    } ints[] = {{" 12 ", 12, ""},
                {"-7", -7, ""},
                {"12abc", 0, "'12abc' is not a number"},
                {"6,5", 0, "'6,5' is not a number"},
                {"1.5", 0, "'1.5' is not a whole number written in digits"},
                {"1e3", 0, "'1e3' is not a whole number written in digits"},
                {"99999999999999999999", 0, "'99999999999999999999' is beyond the range of a 64-bit whole number"}};
    for (const auto& row : ints) {
        SCOPED_TRACE("'" + row.text + "'");
        int32_t value = 0;
        EXPECT_EQ(row.said.empty() ? "" : refusal("Value", "<N>", row.said),
                  Report([&] { value = XmlCfg::GetChildInt(*withChild(row.text), "N", 0, "", context, true, true); }));
        EXPECT_EQ(row.value, value);
    }
    pugi::xml_document attributes;
    attributes.load_string("<N Step=\"0.25m\" Mask=\" 0x0200 \" Number=\"3 \"/>");
    const pugi::xml_node n = attributes.child("N");
    EXPECT_EQ(refusal("Value", "<N Step=???>", "'0.25m' is not a number"),
              Report([&] { XmlCfg::ReadDouble(n, "N", "Step", "0.25m", XmlCfg::Value, "", context); }));
    EXPECT_EQ(0x200, XmlCfg::GetChildAttributeInt(n, "", "Mask", 0, 16, "", context, true, true));
    EXPECT_EQ(3, XmlCfg::GetChildAttributeInt(n, "", "Number", 0, 10, "", context, true, true));
    {
        const XmlCfg::NumbersOf stored(XmlCfg::NumberSource::StoredFile);
        EXPECT_FALSE(XmlCfg::ReadsNumbersWhole());
    }
    EXPECT_TRUE(XmlCfg::ReadsNumbersWhole()) << "the configuration's rule holds again once the stored file is read";
}

// A number's unit is one of the number's kind, or none: a configuration's of another kind, or one the conversion does
// not know, is refused naming the unit, the value and the units of its kind. A stored file's of another kind is read
// as recorded, with a warning naming the file, the element and the unit, so that folders written before keep opening;
// one the conversion does not know is refused as a configuration's is, since the number cannot be read at all.
TEST_F(XmlCfgTest, ANumbersUnitIsOneOfItsKind)
{
    const std::string path = "/data/TVK_1/header.xml";
    const XmlCfg::FileInReading reading(path);
    CLogCapture log("ZavLogger");
    pugi::xml_document document;
    document.load_string("<R><Sampling Units=\"ms\">250</Sampling></R>");
    const pugi::xml_node root = document.child("R");
    const std::string context = XmlCfg::AppendAttribute("Source", "header.xml", "");
    const auto check = [&](const std::string& unit, UnitKind kind) {
        return Report([&] { XmlCfg::RequireUnitOfKind(root, "Sampling", "Units", unit, kind, "Sampling", "250", context); });
    };
    const auto refusal = [&](const std::string& unit, const std::string& kindSaid) {
        return "header.xml:  Error - XML Element: <Sampling Units=???> - '" + unit + "' is not a unit of Sampling '250', " +
               kindSaid + ", XML position:\\R\\Sampling (file " + path + ")";
    };
    const std::string frequency = "a number in Hz (its units: Hz, kHz)";
    for (XmlCfg::NumberSource source : {XmlCfg::NumberSource::Configuration, XmlCfg::NumberSource::StoredFile}) {
        const XmlCfg::NumbersOf numbers(source);
        SCOPED_TRACE(XmlCfg::ReadsNumbersWhole() ? "a configuration" : "a stored file");
        for (const char* ofItsKind : {"", "Hz", "kHz"})
            EXPECT_EQ("", check(ofItsKind, UnitKind::Frequency));
        EXPECT_EQ("", check("", UnitKind::PlainNumber));
        EXPECT_EQ(refusal("mph", frequency), check("mph", UnitKind::Frequency));
        EXPECT_EQ(refusal("Hz ", frequency), check("Hz ", UnitKind::Frequency)) << "a unit is matched whole";
    }
    EXPECT_TRUE(log.Lines().empty());

    {
        const XmlCfg::NumbersOf configuration(XmlCfg::NumberSource::Configuration);
        EXPECT_EQ(refusal("ms", frequency), check("ms", UnitKind::Frequency));
        EXPECT_EQ(refusal("Hz", "a plain number (it takes no unit)"), check("Hz", UnitKind::PlainNumber));
        EXPECT_EQ(refusal("km", "a number in B (its units: B, kB, MB, GB)"), check("km", UnitKind::DataSize));
        EXPECT_EQ(refusal("m*s-1", "a number in m/s (its units: km/h, m/s)"), check("m*s-1", UnitKind::Speed));
    }
    EXPECT_TRUE(log.Lines().empty());
    const XmlCfg::NumbersOf stored(XmlCfg::NumberSource::StoredFile);
    EXPECT_EQ("", check("ms", UnitKind::Frequency));
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(path + ": XML Element: <Sampling Units=???> - 'ms' is not a unit of Sampling '250', " + frequency +
                  "; it is read in 'ms' as the measurement recorded it, XML position:\\R\\Sampling",
              log.Lines()[0]);
}

// A configuration's whole number that the type the core keeps it in cannot hold is refused, naming the element and the
// text, where the core would otherwise keep its low bits untold (ArchiveAll 4294967297 would archive as 1, 65537 in
// 16 bits as 1); a mask holds at most 32 bits. A stored file's is cut to the low bits, as it always was.
TEST_F(XmlCfgTest, AConfigurationsWholeNumberBeyondItsTypeIsRefused)
{
    static const std::string kContext = XmlCfg::AppendAttribute("Source", "cfg_zav.xml", "");
    const std::string path = "/data/measurement/cfg_zav.xml";
    const XmlCfg::FileInReading reading(path);
    const auto refusal = [&](const char* kind, const std::string& element, const std::string& said) {
        return "cfg_zav.xml:  " + std::string(kind) + " - XML Element: " + element + " - " + said +
               ", XML position:\\R\\N (file " + path + ")";
    };
    using Reader = std::function<int64_t(const pugi::xml_node&)>;
    const Reader child32 = [](const pugi::xml_node& r) {
        return XmlCfg::GetChildInt(r, "N", 0, "", kContext, true, true);
    };
    const Reader child16 = [](const pugi::xml_node& r) {
        return XmlCfg::GetChildInt16(r, "N", 0, "", kContext, true, true);
    };
    const Reader attribute16 = [](const pugi::xml_node& r) {
        return XmlCfg::GetChildAttributeInt16(r, "N", "A", 0, "", kContext, true, true);
    };
    const Reader attribute32 = [](const pugi::xml_node& r) {
        return XmlCfg::GetChildAttributeInt(r, "N", "A", 0, 10, "", kContext, true, true);
    };
    const Reader mask = [](const pugi::xml_node& r) {
        return XmlCfg::GetChildAttributeInt(r, "N", "A", 0, 16, "", kContext, true, true);
    };
    const std::string beyond32 = " is out of range: a whole number from -2147483648 to 2147483647";
    const std::string beyond16 = " is out of range: a whole number from -32768 to 32767";
    const struct {
        const char* legend;
        std::string text;
        Reader read;
        const char* element;
        const char* kind;
        int64_t value;        // read as this, configuration and stored file alike, where refused is empty
        std::string refused;  // the configuration's refusal
        int64_t storedValue;  // what a stored file's reader keeps of a refused one
    } cases[] = {
        {"32 bits, largest", "2147483647", child32, "<N>", "Value", 2147483647, "", 0},
        {"32 bits, lowest", "-2147483648", child32, "<N>", "Value", -2147483648LL, "", 0},
        {"32 bits, 2^32 + 1", "4294967297", child32, "<N>", "Value", 0, "'4294967297'" + beyond32, 1},
        {"32 bits, below", "-2147483649", child32, "<N>", "Value", 0, "'-2147483649'" + beyond32, 2147483647},
        {"16 bits, largest", "32767", child16, "<N>", "Value", 32767, "", 0},
        {"16 bits, 2^16 + 1", "65537", child16, "<N>", "Value", 0, "'65537'" + beyond16, 1},
        {"16 bits attribute, below", "-32769", attribute16, "<N A=???>", "Error", 0, "'-32769'" + beyond16, 32767},
        {"32 bits attribute, 2^32", "4294967296", attribute32, "<N A=???>", "Error", 0, "'4294967296'" + beyond32, 0},
        {"mask of 32 bits", "0xFFFFFFFF", mask, "<N A=???>", "Error", -1, "", 0},
        {"mask of 33 bits", "0x100000200", mask, "<N A=???>", "Error", 0,
         "'0x100000200' is out of range: a mask of at most 32 bits, up to 0xFFFFFFFF", 0x200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        pugi::xml_document doc;
        pugi::xml_node r = doc.append_child("R");
        pugi::xml_node n = r.append_child("N");
        n.append_attribute("A").set_value(c.text.c_str());
        n.append_child(pugi::node_pcdata).set_value(c.text.c_str());
        {
            const XmlCfg::NumbersOf numbers(XmlCfg::NumberSource::Configuration);
            int64_t value = 0;
            EXPECT_EQ(c.refused.empty() ? "" : refusal(c.kind, c.element, c.refused),
                      Report([&] { value = c.read(r); }));
            if (c.refused.empty()) {
                EXPECT_EQ(c.value, value);
            }
        }
        const XmlCfg::NumbersOf stored(XmlCfg::NumberSource::StoredFile);
        EXPECT_EQ(c.refused.empty() ? c.value : c.storedValue, c.read(r)) << "a stored file's keeps the low bits";
    }
}

TEST_F(XmlCfgTest, SelectNodeAndRaiseErrorWithNested)
{
    EXPECT_EQ(std::string("7"), XmlCfg::SelectNode(Root(), "Segments/Group[@Name='A']/Limit", "", context).text().get());
    EXPECT_EQ("cfg_zav.xml:  Missing - XML Element: <Segments/Group[@Name='B']>, XML position:\\CFGZAVvNET\\Segments/Group[@Name='B']",
              Report([&] { XmlCfg::SelectNodes(Root(), "Segments/Group[@Name='B']", "", context); }));
    try {
        ZavUnitException cause("cause");
        XmlCfg::RaiseError(Cfg(), "Int", "", XmlCfg::Value, "Operator <> 1 - not supported!", context, &cause);
    } catch (const ZavCfgException& e) {
        EXPECT_EQ("cfg_zav.xml:  Value - XML Element: <Int> - Operator <> 1 - not supported!, XML position:\\CFGZAVvNET\\Cfg\\Int",
                  e.message());
        ASSERT_NE(nullptr, e.nested());
        EXPECT_EQ("cause", e.nested()->message());
    }
}

TEST(XmlCfgContext, AppendAttributeAndSource)
{
    EXPECT_EQ("Name=\"A\"", XmlCfg::AppendAttribute("Name", "A", ""));
    EXPECT_EQ("Source=\"f.xml\";Name=\"A\"", XmlCfg::AppendAttribute("Name", "A", "Source=\"f.xml\""));
    EXPECT_EQ("Source=\"f.xml\"", XmlCfg::AppendAttribute("", "A", "Source=\"f.xml\""));
    EXPECT_EQ("x=\"\"", XmlCfg::AppendAttribute("x", "", ""));
    EXPECT_EQ("f.xml", XmlCfg::FormatSource(" ;Group=\"A\"; Source=\"f.xml\" "));
    EXPECT_EQ("", XmlCfg::FormatSource("Group=\"A\""));
}

TEST(ReadLineBeforeOffset, QuotesTheLastLineBeforeTheOffset)
{
    Poco::TemporaryFile file;
    std::string content = "first line\nsecond line\n";
    content += std::string(300, 'x');
    std::ofstream(file.path(), std::ios::binary) << content;

    EXPECT_EQ("", ReadLineBeforeOffset(file.path(), 0));
    EXPECT_EQ("first", ReadLineBeforeOffset(file.path(), 5));  // the first offset bytes
    EXPECT_EQ("\nsecond", ReadLineBeforeOffset(file.path(), 17));
    EXPECT_EQ(std::string(200, 'x'), ReadLineBeforeOffset(file.path(), 23 + 200 + 99));
    EXPECT_EQ("", ReadLineBeforeOffset("/nonexistent/file.xml", 50));
}
