// Parameter paths, the PC-side element tree and the element getter.
#include "LogCapture.h"
#include "Parameter.h"
#include "ParameterPath.h"
#include "PcParametersBase.h"
#include "XmlElement.h"
#include "XmlGetEltParser.h"

#include <gtest/gtest.h>

using namespace prmutils;

TEST(ParameterPath, ReadsOneElementByTheGrammar)
{
    // On refusal the expected tag and name are empty and rest is the whole input, leading text
    // included.
    struct Case {
        const char* legend;
        std::string path;
        bool ok;
        std::string tag, name, rest;
    } cases[] = {
        {"blanks around", "  <  PC  >rest", true, "PC", "", "rest"},
        {"single-quoted name with blank", "<PARAMETER name='protocol timeout'>", true, "PARAMETER",
         "protocol timeout", ""},
        {"double quotes, rest untrimmed", "<PARAMETER name=\"port\"> <X>", true, "PARAMETER", "port", " <X>"},
        {"bar as quote, mixed", "<PARAMETER name=|ip'>", true, "PARAMETER", "ip", ""},
        {"repeated name: last counts", "<P name='a' name='b'>", true, "P", "b", ""},
        {"hyphen and underscore", "<my-tag_1>", true, "my-tag_1", "", ""},
        {"unquoted name", "<PARAMETER name=port>", false, "", "", "<PARAMETER name=port>"},
        {"other attribute", "<PARAMETER type='x'>", false, "", "", "<PARAMETER type='x'>"},
        {"no bracket", "PC", false, "", "", "PC"},
    };
    for (const Case& row : cases) {
        // Both start as "stale" so that a row expecting an empty string proves the parser clears
        // its outputs, on refusal as well as for an element without a name.
        std::string tag = "stale", name = "stale", rest;
        EXPECT_EQ(row.ok, parsePathElement(row.path, tag, name, rest)) << row.legend;
        EXPECT_EQ(row.tag, tag) << row.legend;
        EXPECT_EQ(row.name, name) << row.legend;
        EXPECT_EQ(row.rest, rest) << row.legend;
    }
}

TEST(ParameterPath, FindsElementsOutsideQuotesOnly)
{
    // The result is the index of the opening bracket: <ROOT> fills 0 to 5, so the match is at 6.
    EXPECT_EQ(6, findElementInPath("CAMERA", "<ROOT><CAMERA><X>"));
    EXPECT_EQ(-1, findElementInPath("CAMERA", "<ROOT><P name='<CAMERA'>"));
    // The 6 characters of <ROOT> plus the 18 of the P element give 24; the quoted <CAMERA at 15 is
    // passed over.
    EXPECT_EQ(24, findElementInPath("CAMERA", "<ROOT><P name='<CAMERA'><CAMERA>"));
    // The quote never closes, so everything after it counts as quoted.
    EXPECT_EQ(-1, findElementInPath("CAMERA", "<ROOT name='open<CAMERA>"));
    EXPECT_EQ(0, findElementInPath("PC", "<PCX>")) << "the tag is matched as a prefix";
    EXPECT_EQ(-1, findElementInPath("PC", "<ROOT>"));
}

TEST(ParameterPath, ValidNamesHoldNoneOfTheTenCharacters)
{
    EXPECT_TRUE(isValidXmlName("name"));
    for (char bad : std::string(" \t\n\r:&<>'\""))
        EXPECT_FALSE(isValidXmlName(std::string("a") + bad + "b")) << int(bad);
}

TEST(XmlElement, WritesTreeWithAttributesInNameOrder)
{
    XmlElement root;
    root.setTag("PC");
    auto* port = new XmlElement;
    port->setTag("PARAMETER");
    port->setAttribute("name", "port");
    // The blank makes this name invalid, so the attribute is dropped: the XML below lacks it and
    // getAttribute does not find it.
    port->setAttribute("bad name", "x");
    port->setAttribute("a", "1");
    port->setValue("5004");
    root.addChild(port);
    EXPECT_EQ(&root, port->parent());
    // An element with children puts each child on its own line while a leaf stays on one, and a
    // blank follows every attribute, hence the one before the bracket.
    EXPECT_EQ("<PC>\n<PARAMETER a='1' name='port' >5004</PARAMETER>\n</PC>", root.toXml());
    std::string value;
    EXPECT_FALSE(port->getAttribute("bad name", value));
    EXPECT_EQ(port, root.findChild("PARAMETER", "port"));
    XmlElement quoted;
    quoted.setTag("P");
    quoted.setAttribute("name", "it's");
    quoted.setValue("a<b & c");
    EXPECT_EQ("<P name='it&apos;s' >a&lt;b &amp; c</P>", quoted.toXml());
    EXPECT_EQ(nullptr, root.findChild("PARAMETER", "PORT"));
    EXPECT_TRUE(port->matches("parameter", "PORT", true));
    // An empty name matches although the element is named port, so it stands for any name.
    EXPECT_TRUE(port->matches("PARAMETER", "", false));
}

namespace {
class TestBlock : public PcParametersBase {
public:
    TestBlock() : PcParametersBase(opix::ApiLog::instance()->createSource("block-prm"), nullptr)
    {
        m_root.setTag("PC");
    }
    void buildParameters() override
    {
        auto* timeout = new Parameter<TestBlock>(this, &TestBlock::setDigits);
        timeout->setValue("15000");
        timeout->setAttribute("name", "protocol timeout");
        m_root.addChild(timeout);
    }
    // Looks at the first character only, which is enough to tell "500" from "soon". The cast
    // matters because isdigit is undefined for negative char values.
    bool setDigits(const std::string& text) { return !text.empty() && isdigit(static_cast<unsigned char>(text[0])); }
};
} // namespace

TEST(PcParametersBase, LooksUpPathsFromThePcElement)
{
    // Declared before the block so that it is already the error handler when the block starts to
    // log, and is destroyed after it.
    LogCapture log;
    TestBlock block;
    block.buildParameters();
    std::string value;
    EXPECT_EQ(0, block.getParameterValue(" <PC> ", "protocol timeout", value));
    EXPECT_EQ("15000", value);
    EXPECT_EQ(7, block.getParameterValue("<PC>", "port", value));
    // The call returns 0 even though setDigits refuses "soon"; only reading the value back shows
    // the refusal.
    EXPECT_EQ(0, block.setParameterValue("<PC>", "protocol timeout", "soon"));
    block.getParameterValue("<PC>", "protocol timeout", value);
    EXPECT_EQ("15000", value) << "a refused value keeps the old one";
    EXPECT_EQ(0, block.setParameterValue("<PC>", "protocol timeout", "500"));
    block.getParameterValue("<PC>", "protocol timeout", value);
    EXPECT_EQ("500", value);

    EXPECT_NE(nullptr, block.findElement(""));
    // Blanks are not an empty path: the empty one above finds an element, while this one is parsed
    // and fails for want of a bracket.
    EXPECT_EQ(nullptr, block.findElement("   "));
    EXPECT_TRUE(log.contains("Path parsing failed. Path:    ", 2));
    // A path has to begin at PC, even if PC follows later in it. Such a path gives 2, whereas a
    // good path with an unknown parameter name gave 7 above.
    EXPECT_EQ(2, block.getParameterValue("<ROOT><PC>", "protocol timeout", value));
    EXPECT_TRUE(log.contains("Path parsing failed. Excpected <PC>..., was:<ROOT><PC>"));
    EXPECT_EQ(nullptr, block.findElement("<PC><GROUP name='x'>"));
    EXPECT_TRUE(log.contains("Parameter not found. Failed at:<GROUP name='x'>"));
    // PC is found first, so the message quotes only the unread remainder, with its leading blank.
    EXPECT_EQ(nullptr, block.findElement("<PC> oops"));
    EXPECT_TRUE(log.contains("Path parsing failed. Failed at : oops"));

    auto* group = new XmlElement;
    group->setTag("GROUP");
    EXPECT_TRUE(block.addElement("<PC>", group));
    EXPECT_EQ(group, block.findElement("<PC><GROUP>"));
    std::string xml;
    EXPECT_EQ(0, block.getParameterStructure("", xml));
    // Children appear in the order they were added, and the value is the last one setDigits
    // accepted.
    EXPECT_EQ("<PC>\n<PARAMETER name='protocol timeout' >500</PARAMETER>\n<GROUP></GROUP>\n</PC>", xml);
}

TEST(GetElement, CutsTheFirstElementOutAndRewritesTheRest)
{
    std::string element, rest;
    EXPECT_TRUE(getElement("CAMERA",
                           "<ROOT a=\"1\">\n  <PC><P name=\"x\"> 7 </P></PC>\n  <CAMERA><Q b=\"2\">v</Q></CAMERA>"
                           "<CAMERA>second</CAMERA></ROOT>",
                           element, rest));
    // Both outputs are written anew rather than copied: double quotes become single, text is
    // trimmed (" 7 " to "7") and the blanks between elements go. Only the first CAMERA is cut out;
    // the second stays in the rest.
    EXPECT_EQ("<CAMERA><Q b='2'>v</Q></CAMERA>", element);
    EXPECT_EQ("<ROOT a='1'><PC><P name='x'>7</P></PC><CAMERA>second</CAMERA></ROOT>", rest);

    EXPECT_TRUE(getElement("CAMERA", "<ROOT><CAMERA n=\"a&amp;b\">1 &lt; 2</CAMERA></ROOT>", element, rest));
    EXPECT_EQ("<CAMERA n='a&amp;b'>1 &lt; 2</CAMERA>", element) << "entities stay entities";

    // Finding no CAMERA is still a success, so a caller has to test element for emptiness. The
    // text left in it by the previous call is cleared.
    EXPECT_TRUE(getElement("CAMERA", "<ROOT><PC/></ROOT>", element, rest));
    EXPECT_EQ("", element);
    EXPECT_EQ("<ROOT><PC></PC></ROOT>", rest);

    EXPECT_FALSE(getElement("CAMERA", "<ROOT><CAMERA>done</CAMERA><broken></ROOT>", element, rest));
    EXPECT_EQ("<CAMERA>done</CAMERA>", element) << "an element completed before the error stays usable";
}
