// The camera's data-format replies (golden files under data/) and the formats they become.
#include "TestFiles.h"

#include <opix/Component.h>
#include <opix/DataFormat.h>
#include <opix/ImageTraits.h>
#include <opix/ParameterConversionError.h>
#include <opix/SensorRangeTraits.h>
#include <opix/SubComponent.h>

#include <gtest/gtest.h>

using namespace opix;

namespace {

// Reads a golden file and parses it in the constructor. Tests look at code first, since component
// means something only after a successful init().
struct ReadReply {
    explicit ReadReply(const std::string& file)
    {
        const std::string xml = readTestData(file);
        code = format.init(xml.c_str());
        component = format.getComponent(0);
    }
    DataFormat format;
    int code = -1;
    const Component* component = nullptr;
};

} // namespace

// A reply of version 0 states a window by start, size and scale, from which the corners of the
// field of view are computed. The data size also shows the layout: Mark begins at 3072 and has 16
// bytes, which makes 3088.
TEST(CameraFormatReply, RangeVersion0DerivesTheFieldOfViewFromTheWindow)
{
    ReadReply reply("range_v0.xml");
    ASSERT_EQ(reply.code, 0);
    EXPECT_EQ(reply.format.getName(), "LX3D");
    EXPECT_EQ(reply.format.getValueType(), "SCAN");
    EXPECT_EQ(reply.format.getConfigType(), DataFormat::RANGE);
    EXPECT_EQ(reply.format.dataSize(), 3088);
    EXPECT_EQ(reply.format.getSubComponentOffset("Lx3D 1", "Range"), -1) << "the name keeps its blanks";
    EXPECT_EQ(reply.format.getSubComponentOffset(" Lx3D 1 ", "Mark"), 3072);

    ASSERT_NE(reply.component, nullptr);
    EXPECT_EQ(reply.component->getName(), " Lx3D 1 ");
    EXPECT_EQ(reply.component->getValueType(), "SCAN RANGE");
    EXPECT_EQ(reply.component->getSubComponent(0)->getName(), "Range");
    EXPECT_EQ(reply.component->getSubComponent(0)->getValueTypeEnum(), WORD);
    EXPECT_EQ(reply.component->getSubComponent(1)->getSize(), 16u) << "a line's repeated SIZE: the last wins";

    // The cast gives null unless the reply produced range traits, so it checks the kind of traits
    // as well.
    const auto* traits = dynamic_cast<const SensorRangeTraits*>(reply.component->getTraits());
    ASSERT_NE(traits, nullptr);
    EXPECT_EQ(traits->getCoordinates(), "pixels");
    // START COLUMN appears twice: the first value (10) is used.
    const float expected[] = {10, 30, 30, 10, 5, 5, 12, 12};
    // The corners form a rectangle: 0 and 3 share the left edge at 10, 1 and 2 the right edge at
    // 30, while z is 5 for corners 0 and 1 and 12 for 2 and 3.
    const float actual[] = {traits->getX0(), traits->getX1(), traits->getX2(), traits->getX3(),
                            traits->getZ0(), traits->getZ1(), traits->getZ2(), traits->getZ3()};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "corner value " << i;
    }
    // The origin is the start of the window, the same 10 and 5 as corner 0.
    EXPECT_FLOAT_EQ(traits->getOriginX(), 10.0f);
    EXPECT_FLOAT_EQ(traits->getOriginZ(), 5.0f);
    EXPECT_FLOAT_EQ(traits->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(traits->getScaleZ(), 0.25f);
}

// Tags in lower case are accepted, and missing start values count as 0: the window runs from 0 to
// 1536 in x and up to 512 in z, with its origin at 0.
TEST(CameraFormatReply, LowerCaseVersion0ReplyWithoutStartValues)
{
    ReadReply reply("range_v0_lowercase.xml");
    ASSERT_EQ(reply.code, 0);
    const auto* traits = dynamic_cast<const SensorRangeTraits*>(reply.component->getTraits());
    ASSERT_NE(traits, nullptr);
    EXPECT_FLOAT_EQ(traits->getX0(), 0.0f);
    EXPECT_FLOAT_EQ(traits->getX1(), 1536.0f);
    EXPECT_FLOAT_EQ(traits->getZ2(), 512.0f);
    EXPECT_FLOAT_EQ(traits->getOriginZ(), 0.0f);
    EXPECT_EQ(reply.component->getHeight(), 1u);
}

// Here the corners come from the reply itself. X0 is -120.5 and X3 is -80, a slanted left edge
// that the computation for version 0, with its equal X0 and X3, could not give.
TEST(CameraFormatReply, RangeVersion2TakesTheStatedFieldOfView)
{
    ReadReply reply("range_v2.xml");
    ASSERT_EQ(reply.code, 0);
    EXPECT_EQ(reply.component->getName(), " Lx3D 1 ");
    EXPECT_EQ(reply.component->getValueType(), " SCAN ");
    const auto* traits = dynamic_cast<const SensorRangeTraits*>(reply.component->getTraits());
    ASSERT_NE(traits, nullptr);
    EXPECT_EQ(traits->getCoordinates(), "sensor") << "a text value keeps its first word";
    EXPECT_FLOAT_EQ(traits->getX0(), -120.5f);
    EXPECT_FLOAT_EQ(traits->getX3(), -80.0f);
    EXPECT_FLOAT_EQ(traits->getZ2(), 300.0f);
    // The origin is a value of its own in version 2 and no longer equals corner 0.
    EXPECT_FLOAT_EQ(traits->getOriginX(), 768.0f);
    EXPECT_FLOAT_EQ(traits->getScaleX(), 0.05f);
    EXPECT_FLOAT_EQ(traits->getOriginZ(), -12.5f);
    EXPECT_FLOAT_EQ(traits->getScaleZ(), 0.0625f);
    EXPECT_EQ(reply.format.dataSize(), 3088);
}

// The component's height is the number of image rows, so one buffer line set holds the full image:
// 640 * 480 = 307200 bytes at one byte per pixel.
TEST(CameraFormatReply, ImageVersion2)
{
    ReadReply reply("image_v2.xml");
    ASSERT_EQ(reply.code, 0);
    EXPECT_EQ(reply.format.getConfigType(), DataFormat::IMAGE);
    EXPECT_EQ(reply.component->getHeight(), 480u);
    const auto* traits = dynamic_cast<const ImageTraits*>(reply.component->getTraits());
    ASSERT_NE(traits, nullptr);
    EXPECT_EQ(traits->getSizeX(), 640u);
    EXPECT_EQ(traits->getSizeY(), 480u);
    EXPECT_EQ(traits->getOffsetX(), 12u);
    EXPECT_EQ(traits->getOffsetY(), 3u);
    EXPECT_EQ(reply.format.dataSize(), 640 * 480);
    EXPECT_EQ(reply.format.getSubComponentOffset("Image", "Image"), 0);
}

// Unlike in version 2, the component's height stays 1 here, and the 100 rows appear only in the
// traits.
TEST(CameraFormatReply, ImageVersion0)
{
    ReadReply reply("image_v0.xml");
    ASSERT_EQ(reply.code, 0);
    EXPECT_EQ(reply.component->getHeight(), 1u);
    const auto* traits = dynamic_cast<const ImageTraits*>(reply.component->getTraits());
    ASSERT_NE(traits, nullptr);
    EXPECT_EQ(traits->getSizeX(), 640u);
    EXPECT_EQ(traits->getSizeY(), 100u);
    EXPECT_EQ(traits->getOffsetX(), 32u);
    EXPECT_EQ(traits->getOffsetY(), 16u);
}

// Code 3 stands for a component that cannot be used: it has no line, or a line's width is no
// number. A line without any parameters is still accepted.
TEST(CameraFormatReply, RejectedComponents)
{
    // Well-formed line for the row that must succeed; it shows that the wrapper around the rows is
    // not what gets them rejected.
    const std::string line = "<LINE name=\"Range\" valuetype=\"WORD\"><PARAMETER name=\"SIZE\">4</PARAMETER></LINE>";
    struct Row {
        const char* legend;
        std::string component;
        int code;
    } rows[] = {
        {"parameters but no line", "<COMPONENT name=\"C\"><PARAMETER name=\"HEIGHT\">2</PARAMETER></COMPONENT>", 3},
        {"no children", "<COMPONENT name=\"C\"/>", 3},
        {"line width not a number",
         "<COMPONENT name=\"C\"><LINE name=\"R\"><PARAMETER name=\"WIDTH\">wide</PARAMETER></LINE></COMPONENT>", 3},
        {"one good line", "<COMPONENT name=\"C\">" + line + "</COMPONENT>", 0},
        {"line without parameters", "<COMPONENT name=\"C\"><LINE name=\"R\"/></COMPONENT>", 0},
    };
    for (const Row& row : rows) {
        DataFormat format;
        const std::string xml = "<QTRDATA valuetype=\"SCAN\"><PARAMETER name=\"version\">2</PARAMETER>" +
                                row.component + "</QTRDATA>";
        EXPECT_EQ(format.init(xml.c_str()), row.code) << row.legend;
    }
}

// A bad number in a component's own parameter leaves init() as an exception, whereas a bad line
// width only gives the return code 3.
TEST(CameraFormatReply, ComponentParameterThatDoesNotConvertReachesTheCaller)
{
    // The second row shows two rules: a parameter that the image does not use is converted all the
    // same, and the message names it in upper case though the reply wrote "scale y".
    struct Row {
        const char* legend;
        std::string reply;
        const char* message;
    } rows[] = {
        {"range v2 FOV X0", "<QTRDATA valuetype=\"SCAN\"><PARAMETER name=\"version\">2</PARAMETER>"
                            "<COMPONENT><PARAMETER name=\"FOV X0\">left</PARAMETER><LINE/></COMPONENT></QTRDATA>",
         "Error converting value of parameter: FOV X0"},
        {"image v2 unused SCALE Y", "<QTRDATA valuetype=\"IMAGE\"><PARAMETER name=\"version\">2</PARAMETER>"
                                    "<COMPONENT><PARAMETER name=\"scale y\">?</PARAMETER><LINE/></COMPONENT></QTRDATA>",
         "Error converting value of parameter: SCALE Y"},
        {"range v0 OFFSET V", "<QTRDATA valuetype=\"SCAN\"><COMPONENT><PARAMETER name=\"OFFSET V\">-</PARAMETER>"
                              "<LINE/></COMPONENT></QTRDATA>",
         "Error converting value of parameter: OFFSET V"},
    };
    for (const Row& row : rows) {
        DataFormat format;
        try {
            format.init(row.reply.c_str());
            // Reached only when init() returns normally, which is the failure here; without this
            // line a missing exception would pass unnoticed.
            ADD_FAILURE() << row.legend << ": no conversion error";
        } catch (const ParameterConversionError& error) {
            EXPECT_STREQ(error.what(), row.message) << row.legend;
        }
    }
}

// Offsets are unsigned, so corner values are limited to the 32-bit range: -3.5 becomes 0 and 1e20
// becomes 0xFFFFFFFF. Converting such a float directly would be undefined in C++.
TEST(CameraFormatReply, NegativeFieldOfViewCornerGivesOffsetZero)
{
    DataFormat format;
    ASSERT_EQ(format.init("<QTRDATA valuetype=\"IMAGE\"><PARAMETER name=\"version\">2</PARAMETER><COMPONENT>"
                          "<PARAMETER name=\"FOV X0\">-3.5</PARAMETER><PARAMETER name=\"FOV Y0\">1e20</PARAMETER>"
                          "<LINE/></COMPONENT></QTRDATA>"),
              0);
    const auto* traits = dynamic_cast<const ImageTraits*>(format.getComponent(0)->getTraits());
    ASSERT_NE(traits, nullptr);
    EXPECT_EQ(traits->getOffsetX(), 0u);
    EXPECT_EQ(traits->getOffsetY(), 0xFFFFFFFFu);
}
