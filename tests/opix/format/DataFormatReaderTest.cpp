// Reading data-format XML: the document root, the parser choice, the library's own format and its traits.
#include <opix/Component.h>
#include <opix/DataFormat.h>
#include <opix/ImageTraits.h>
#include <opix/ParameterConversionError.h>
#include <opix/SensorRangeTraits.h>
#include <opix/SubComponent.h>
#include <opix/WorldRangeTraits.h>
#include <opix/WorldRangeTraits3D.h>

#include <gtest/gtest.h>

#include <string>

using namespace opix;

namespace {

// An own-format document around the given component elements.
std::string ownFormat(const std::string& components, const std::string& rootExtras = "")
{
    // The version parameter stands ahead of everything else, because init answers 2 for an
    // own-format root that has no version of 1. The name "Profile" comes back from getName as
    // "PROFILE", since root texts are upper-cased.
    return "<opix_data_format name=\"Profile\" valuetype=\"scan\">"
           "<parameter name=\"version\">1</parameter>" +
           rootExtras + components + "</opix_data_format>";
}

// One row of 8 bytes, so a format made of this component alone has a data size of 1 * 8 = 8. The
// tests below use that figure to tell that the component was read.
const char* const kSimpleComponent =
    "<component name=\"Lx3D 1\" valuetype=\"SCAN\"><parameter name=\"height\">1</parameter>"
    "<subcomponent name=\"Range\" valuetype=\"WORD\"><parameter name=\"size\">8</parameter>"
    "<parameter name=\"width\">4</parameter></subcomponent></component>";

} // namespace

// The codes separate three stages of reading. Text that does not parse as XML gives 1, a parsed
// root that is not accepted (wrong tag, version or valuetype) gives 2, and an accepted root whose
// components do not read gives 3. Whatever the failing stage, the format must end up empty.
TEST(DataFormatInit, ResultCodesAndEmptyFormatOnFailure)
{
    // The text is a std::string because several rows are put together at run time. The legend is
    // streamed into each expectation, so a failing row can be told from its neighbours.
    struct Row {
        const char* legend;
        std::string xml;
        int code;
    } rows[] = {
        {"element left open", "<opix_data_format><component>", 1},
        {"not XML at all", "Range=WORD", 1},
        {"unknown root", "<format><parameter name=\"version\">1</parameter></format>", 2},
        {"own format, version 2", "<opix_data_format><parameter name=\"version\">2</parameter></opix_data_format>", 2},
        {"own format without version", "<opix_data_format>" + std::string(kSimpleComponent) + "</opix_data_format>", 2},
        {"camera reply of another valuetype", "<QTRDATA valuetype=\"PROFILE\"/>", 2},
        {"component without children", ownFormat("<component name=\"A\"/>"), 3},
        {"sub-component size without a number", ownFormat("<component name=\"A\"><subcomponent name=\"B\">"
                                                          "<parameter name=\"SIZE\">x8</parameter>"
                                                          "</subcomponent></component>"), 3},
        {"lower-case own root with version 1", ownFormat(kSimpleComponent), 0},
    };
    for (const Row& row : rows) {
        DataFormat format;
        // The extra component makes the format non-empty before init runs. Without it, the zero
        // count expected for failing rows would also hold if init left the old content alone.
        format.addComponent(new Component); // init must discard what was there
        EXPECT_EQ(format.init(row.xml.c_str()), row.code) << row.legend;
        // Emptiness is asked of failing rows only. The last row succeeds and holds the component
        // it has just read.
        if (row.code != 0) {
            EXPECT_EQ(format.dataSize(), 0) << row.legend;
            EXPECT_EQ(format.numComponents(), 0u) << row.legend;
        }
    }
}

// Simplifying trims both ends and reduces each inner run of blanks to one, so "  my   format "
// becomes "my format" before it is upper-cased. The parameter name is matched without regard to
// case, and blanks around the version number do not matter. A root without any component still
// reads with code 0.
TEST(DataFormatInit, RootTextsAreSimplifiedAndUpperCased)
{
    DataFormat format;
    ASSERT_EQ(format.init("<opix_data_format name=\"  my   format \" valuetype=\" image \">"
                          "<parameter name=\"VERSION\"> 1 </parameter></opix_data_format>"),
              0);
    EXPECT_EQ(format.getName(), "MY FORMAT");
    EXPECT_EQ(format.getValueType(), "IMAGE");
    // The configuration type follows from the simplified valuetype: " image " has to become
    // "IMAGE" first. A format that was given no valuetype stays at RANGE.
    EXPECT_EQ(format.getConfigType(), DataFormat::IMAGE);
}

// The order of the root's children matters here: a layout parameter counts only if it follows the
// version. One that stands earlier is passed over and the default SCAN remains, so a writer has to
// put the version first.
TEST(DataFormatInit, LayoutCountsOnlyAfterTheVersion)
{
    const std::string version = "<parameter name=\"version\">1</parameter>";
    auto layout = [](const std::string& text) { return "<parameter name=\"layout\">" + text + "</parameter>"; };
    struct Row {
        const char* legend;
        std::string children;
        DataFormat::Layout expected;
    } rows[] = {
        {"layout before version", layout("SUBCOMPONENT") + version, DataFormat::SCAN},
        {"layout after version", version + layout("SUBCOMPONENT"), DataFormat::SUBCOMPONENT},
        {"lower-case layout", version + layout(" subcomponent "), DataFormat::SUBCOMPONENT},
        {"unknown layout passed over", version + layout("ROWS") + layout("SUBCOMPONENT"), DataFormat::SUBCOMPONENT},
        {"first known layout ends the search", version + layout("SCAN") + layout("SUBCOMPONENT"), DataFormat::SCAN},
    };
    for (const Row& row : rows) {
        DataFormat format;
        // The root tag is written in upper case here and in lower case elsewhere in these tests;
        // init takes both.
        ASSERT_EQ(format.init(("<OPIX_DATA_FORMAT>" + row.children + "</OPIX_DATA_FORMAT>").c_str()), 0) << row.legend;
        EXPECT_EQ(format.getLayout(), row.expected) << row.legend;
    }
}

// Repeated parameters of a component or sub-component overwrite each other, so the last one
// counts. Traits work the other way round, as TraitsOfTheOwnFormat shows.
TEST(DataFormatInit, OwnFormatComponentsAndSubComponents)
{
    DataFormat format;
    // The input packs several cases together: a height given twice in different case, a size given
    // twice around a width, blanks in names and value types, and a second component that has a
    // height but no fields.
    ASSERT_EQ(format.init(ownFormat("<component name=\" Lx3D  1\" valuetype=\"SCAN\">"
                                    "<parameter name=\"Height\">7 rows</parameter>"
                                    "<parameter name=\"height\">2</parameter>"
                                    "<subcomponent name=\" Range   values\" valuetype=\" WORD \">"
                                    "<parameter name=\"size\">8</parameter><parameter name=\"width\">4</parameter>"
                                    "<parameter name=\"size\">10</parameter></subcomponent>"
                                    "<subcomponent name=\"Mark\" valuetype=\"INT\">"
                                    "<parameter name=\"size\">4</parameter><parameter name=\"width\">1</parameter>"
                                    "</subcomponent></component>"
                                    "<component name=\"Only height\"><parameter name=\"HEIGHT\">7 rows</parameter>"
                                    "</component>")
                              .c_str()),
              0);
    ASSERT_EQ(format.numComponents(), 2u);
    const Component* profile = format.getComponent(0);
    // Component names and sub-component names are treated differently. The component keeps its
    // leading and double blanks, while " Range   values" comes back as "Range values". Look-ups by
    // component name therefore need the exact blanks of the document.
    EXPECT_EQ(profile->getName(), " Lx3D  1") << "component names are kept as written";
    EXPECT_EQ(profile->getHeight(), 2u) << "the last height wins";
    ASSERT_EQ(profile->numSubComponents(), 2u);
    const SubComponent* range = profile->getSubComponent(0);
    EXPECT_EQ(range->getName(), "Range values");
    EXPECT_EQ(range->getValueType(), "WORD");
    EXPECT_EQ(range->getSize(), 10u) << "the last size wins";
    EXPECT_EQ(range->getWidth(), 4u);
    // "7 rows" converts to 7, because the digits at the start are taken and the rest is ignored.
    EXPECT_EQ(format.getComponent(1)->getHeight(), 7u);
    EXPECT_EQ(format.getComponent(1)->numSubComponents(), 0u);
    // Height times the sum of the last sizes: 2 * (10 + 4) = 28. The second component adds 7 * 0,
    // as it has no sub-components.
    EXPECT_EQ(format.dataSize(), 2 * 14);
}

// A bad height is reported by an exception and not by a result code, unlike the sub-component size
// "x8" above, which gives 3. A caller of init has to be ready for both ways of failing.
TEST(DataFormatInit, HeightThatDoesNotConvertReachesTheCaller)
{
    DataFormat format;
    const std::string xml = ownFormat(std::string(kSimpleComponent) +
                                      "<component name=\"Bad\"><parameter name=\"height\">x7</parameter></component>");
    // The message is compared as well, which EXPECT_THROW cannot do, hence the explicit try block.
    // FAIL covers the case that init returns normally.
    try {
        format.init(xml.c_str());
        FAIL() << "no conversion error";
    } catch (const ParameterConversionError& error) {
        // The parameter is named in upper case although the document writes "height".
        EXPECT_STREQ(error.what(), "Error converting value of parameter: HEIGHT");
    }
    // What was read before the bad value stays.
    EXPECT_EQ(format.getName(), "PROFILE");
    // The good first component remains and the one being read when the error arose is not in the
    // list. The data size agrees with that: 1 * 8 bytes from the first component.
    EXPECT_EQ(format.numComponents(), 1u);
    EXPECT_EQ(format.dataSize(), 8);
}

// The conversion reads an unsigned 32-bit number from the start of the text. Leading blanks and a
// plus sign are accepted and reading stops at the first character that is no digit, so "1e3" gives
// 1 and not 1000. The largest value is 4294967295; one more, a minus sign, or no digit at all
// raises the error.
TEST(DataFormatInit, HeightTexts)
{
    struct Row {
        const char* text;
        bool converts;
        unsigned height;
    } rows[] = {
        {"7 rows", true, 7},   {" +7", true, 7},          {"4294967295", true, 4294967295u}, {"1e3", true, 1},
        {"-5", false, 0},      {"4294967296", false, 0},  {"rows", false, 0},               {"", false, 0},
    };
    for (const Row& row : rows) {
        DataFormat format;
        // The component has neither a name nor sub-components. Its height parameter is child
        // enough for init to accept it.
        const std::string xml = ownFormat("<component><parameter name=\"height\">" + std::string(row.text) +
                                          "</parameter></component>");
        if (row.converts) {
            ASSERT_EQ(format.init(xml.c_str()), 0) << row.text;
            EXPECT_EQ(format.getComponent(0)->getHeight(), row.height) << row.text;
        } else {
            // The quotes around the text in the message make the empty row visible.
            EXPECT_THROW(format.init(xml.c_str()), ParameterConversionError) << "'" << row.text << "'";
        }
    }
}

// Each of the four components carries another kind of traits element, followed by a sub-component.
// Tag and parameter names are matched without regard to case, as IMAGETRAITS and "FOV X0" show,
// but blanks inside a parameter name must agree exactly.
TEST(DataFormatInit, TraitsOfTheOwnFormat)
{
    DataFormat format;
    ASSERT_EQ(format.init(ownFormat(
                              "<component name=\"Image\"><parameter name=\"height\">2</parameter>"
                              "<IMAGETRAITS><parameter name=\"size x\">640</parameter>"
                              "<parameter name=\"SIZE X\">320</parameter><parameter name=\"size y\">2</parameter>"
                              "<parameter name=\"offset x\">5</parameter><parameter name=\"offset y\">6</parameter>"
                              "</IMAGETRAITS><subcomponent name=\"Image\" valuetype=\"BYTE\">"
                              "<parameter name=\"size\">640</parameter><parameter name=\"width\">640</parameter>"
                              "</subcomponent></component>"
                              "<component name=\"World\"><worldrangetraits>"
                              "<parameter name=\"lower bound x\">-10.5</parameter>"
                              "<parameter name=\"upper bound r\">1e-05</parameter>"
                              "<parameter name=\"coordinate unit\">milli metre units</parameter>"
                              "</worldrangetraits><subcomponent name=\"R\"/></component>"
                              "<component name=\"World3D\"><worldrangetraits3d>"
                              "<parameter name=\"upper bound z\">1.23457e+08</parameter>"
                              "<parameter name=\"coordinate unit\">mm</parameter>"
                              "</worldrangetraits3d><subcomponent name=\"Z\"/></component>"
                              "<component name=\"Sensor\"><sensorrangetraits>"
                              "<parameter name=\"coordinates\">pixels</parameter>"
                              "<parameter name=\"FOV X0\">10</parameter><parameter name=\"fov  z1\">99</parameter>"
                              "<parameter name=\"scale z\">0.25</parameter>"
                              "</sensorrangetraits><subcomponent name=\"Range\"/></component>")
                              .c_str()),
              0);
    ASSERT_EQ(format.numComponents(), 4u);
    // The cast proves which kind of traits object was made. ASSERT_NE has to follow at once,
    // because the getters below would otherwise be called through a null pointer.
    const auto* image = dynamic_cast<const ImageTraits*>(format.getComponent(0)->getTraits());
    ASSERT_NE(image, nullptr);
    // "size x" is 640 and the later "SIZE X" is 320, and the first is kept. This is the opposite
    // of the height and size parameters outside the traits, where the last one counts.
    EXPECT_EQ(image->getSizeX(), 640u) << "the first occurrence wins";
    EXPECT_EQ(image->getSizeY(), 2u);
    EXPECT_EQ(image->getOffsetX(), 5u);
    EXPECT_EQ(image->getOffsetY(), 6u);

    const auto* world = dynamic_cast<const WorldRangeTraits*>(format.getComponent(1)->getTraits());
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->getLowerBoundX(), -10.5f);
    EXPECT_FLOAT_EQ(world->getUpperBoundR(), 1e-05f);
    // The text "milli metre units" is cut at its first blank, so a unit or coordinate text of
    // several words does not survive reading.
    EXPECT_EQ(world->getCoordinateUnit(), "milli") << "a text value keeps its first word";

    const auto* world3d = dynamic_cast<const WorldRangeTraits3D*>(format.getComponent(2)->getTraits());
    ASSERT_NE(world3d, nullptr);
    EXPECT_FLOAT_EQ(world3d->getUpperBoundZ(), 1.23457e+08f);

    const auto* sensor = dynamic_cast<const SensorRangeTraits*>(format.getComponent(3)->getTraits());
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->getCoordinates(), "pixels");
    EXPECT_FLOAT_EQ(sensor->getX0(), 10.0f);
    // "fov  z1" is not recognised, so its 99 is dropped without an error and the field keeps its
    // initial 0.
    EXPECT_FLOAT_EQ(sensor->getZ1(), 0.0f) << "a name with two blanks is another parameter";
    EXPECT_FLOAT_EQ(sensor->getScaleZ(), 0.25f);
}

// What follows the traits element decides whether they are kept. A known sub-component after them
// does no harm, as the first row shows, but a parameter the reader does not know removes them. The
// same parameter ahead of the traits has no effect.
TEST(DataFormatInit, AnythingAfterTheTraitsTakesThemAway)
{
    const std::string traits = "<imagetraits><parameter name=\"size x\">4</parameter></imagetraits>";
    const std::string unknown = "<parameter name=\"colour\">red</parameter>";
    const std::string field = "<subcomponent name=\"I\"><parameter name=\"size\">4</parameter></subcomponent>";
    struct Row {
        const char* legend;
        std::string children;
        bool hasTraits;
    } rows[] = {
        {"unknown parameter before the traits", unknown + traits + field, true},
        {"unknown parameter after the traits", traits + unknown + field, false},
        {"traits element without children", "<imagetraits/>" + field, false},
        {"unknown traits element", "<colourtraits><parameter name=\"a\">1</parameter></colourtraits>" + field, false},
    };
    for (const Row& row : rows) {
        DataFormat format;
        // The result code is 0 in all rows. Losing the traits does not count as a failure, so a
        // caller finds out only by asking the component for them.
        ASSERT_EQ(format.init(ownFormat("<component name=\"C\">" + row.children + "</component>").c_str()), 0)
            << row.legend;
        EXPECT_EQ(format.getComponent(0)->getTraits() != nullptr, row.hasTraits) << row.legend;
    }
}

// Numbers inside traits fail in the same way as a component height: "left" has no number at its
// start, and the exception passes through init to the caller instead of becoming code 3.
TEST(DataFormatInit, TraitsValueThatDoesNotConvertReachesTheCaller)
{
    DataFormat format;
    const std::string xml = ownFormat("<component name=\"C\"><sensorrangetraits>"
                                      "<parameter name=\"fov x0\">left</parameter></sensorrangetraits></component>");
    EXPECT_THROW(format.init(xml.c_str()), ParameterConversionError);
}

// A constructor cannot hand back the result code, so unreadable text shows itself as a format with
// no components and size 0. Where the reason matters, default construction followed by init is the
// way to get it.
TEST(DataFormatInit, ConstructorFromTextDropsTheCode)
{
    DataFormat broken("<opix_data_format>");
    EXPECT_EQ(broken.dataSize(), 0);
    EXPECT_EQ(broken.numComponents(), 0u);
    DataFormat good(ownFormat(kSimpleComponent).c_str());
    EXPECT_EQ(good.dataSize(), 8);
}
