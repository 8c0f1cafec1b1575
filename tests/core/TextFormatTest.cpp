#include "core/TextFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

TEST(TextFormat, NumbersInTheClassicForm)
{
    EXPECT_EQ("0.1", TextFormat::FormatDouble(0.1));
    EXPECT_EQ("3.141592653589793", TextFormat::FormatDouble(3.141592653589793));
    EXPECT_EQ("1e+20", TextFormat::FormatDouble(1e20));
    EXPECT_EQ("nan", TextFormat::FormatDouble(std::nan("")));
    EXPECT_EQ("-inf", TextFormat::FormatDouble(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ("1.235E+002", TextFormat::FormatExponent3(123.45, 3));
    EXPECT_EQ("-5.00E-003", TextFormat::FormatExponent3(-0.005, 2));
    EXPECT_EQ("1.0E+123", TextFormat::FormatExponent3(1e123, 1));
}

// Sixteen digits wherever they read back, so that ordinary values are stored as they always were; the
// seventeenth only where sixteen give another double or overflow.
TEST(TextFormat, EveryFiniteNumberReadsBackExactly)
{
    const double largest = std::numeric_limits<double>::max();
    const struct {
        const char* legend;
        double value;
        const char* text;
    } rows[] = {
        {"a tenth keeps its short form", 0.1, "0.1"},
        {"sixteen digits that read back", 0.3, "0.3"},
        {"a sum that needs seventeen", 0.1 + 0.2, "0.30000000000000004"},
        {"the largest double, which sixteen digits round past", largest, "1.7976931348623157e+308"},
        {"the most negative double", -largest, "-1.7976931348623157e+308"},
        {"the smallest subnormal", std::numeric_limits<double>::denorm_min(), "4.940656458412465e-324"},
        {"negative zero", -0.0, "-0"},
    };
    for (const auto& row : rows) {
        const std::string text = TextFormat::FormatDouble(row.value);
        EXPECT_EQ(row.text, text) << row.legend;
        EXPECT_EQ(row.value, std::strtod(text.c_str(), nullptr)) << row.legend;
    }
}

TEST(TextFormat, XmlEscapeAllFiveMarkupCharacters)
{
    EXPECT_EQ("a&lt;b&gt;&amp;&quot;c&apos;", TextFormat::XmlEscape("a<b>&\"c'"));
    EXPECT_EQ("plain", TextFormat::XmlEscape("plain"));
}

// A reader turns a written CR into LF, and a written TAB or LF of an attribute value into a space: only
// their references read back as they were.
TEST(TextFormat, XmlEscapeWritesWhatAReaderWouldChangeAsReferences)
{
    EXPECT_EQ("a&#13;b&#13;\nc\td", TextFormat::XmlEscape("a\rb\r\nc\td"));
    EXPECT_EQ("a&#13;b&#13;&#10;c&#9;d&lt;", TextFormat::XmlEscapeAttribute("a\rb\r\nc\td<"));
}

TEST(TextFormat, XmlStorableTextsKeepTabAndLineBreaksOnly)
{
    EXPECT_TRUE(TextFormat::IsXmlStorable("Name\twith\r\nbreaks & \xc3\xa4 <markup>"));
    EXPECT_TRUE(TextFormat::IsXmlStorable(""));
    for (const std::string& refused : {std::string(1, '\0'), std::string("\x01"), std::string("\x0b"),
                                      std::string("\x1f"), std::string("\x7f")})
        EXPECT_FALSE(TextFormat::IsXmlStorable("a" + refused + "b")) << static_cast<int>(refused[0]);
    EXPECT_FALSE(TextFormat::IsXmlStorable("Name \xff"));  // the files declare UTF-8
    EXPECT_FALSE(TextFormat::HasControlCharacter("Name \xff"));
    EXPECT_TRUE(TextFormat::HasControlCharacter("a\x7f"));
}
