// Writing formats in the library's own XML vocabulary, and reading the text back.
#include "FormatBuilders.h"

#include <opix/ImageTraits.h>
#include <opix/SensorRangeTraits.h>
#include <opix/StringHandleError.h>
#include <opix/WorldRangeTraits.h>
#include <opix/WorldRangeTraits3D.h>

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace opix;

namespace {

// The "parameter" children of an element, by name, in document order.
std::vector<std::pair<QString, QString>> parametersOf(const QDomElement& element)
{
    // Only direct children are gathered, so the parameters of a nested traits or sub-component
    // element stay out. A vector of pairs, unlike a map, keeps the order and any repeated name,
    // and both are compared in the tests below.
    std::vector<std::pair<QString, QString>> parameters;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("parameter")) {
            parameters.emplace_back(child.attribute(QStringLiteral("name")), child.text());
        }
    }
    return parameters;
}

QString parameterValue(const QDomElement& element, const char* name)
{
    for (const auto& parameter : parametersOf(element)) {
        if (parameter.first == QLatin1String(name)) {
            return parameter.second;
        }
    }
    // A visible marker separates a parameter that is absent from one that is present with empty
    // text.
    return QStringLiteral("<missing>");
}

// One component for each of the four kinds of traits and one without any, so a single format
// exercises every branch of the writer. The tests below address the components by index, so their
// order must stay.
DataFormat formatWithEveryTraitsKind()
{
    DataFormat format;
    // The name is in upper case because init upper-cases root texts. A mixed-case name would come
    // back changed and the round trip would not compare equal.
    format.setName("ALL KINDS");
    format.setValueType("SCAN");

    auto* sensor = new SensorRangeTraits;
    sensor->setCoordinates("pixels");
    sensor->setScaleX(0.05f);
    sensor->setOriginZ(-12.5f);
    sensor->setX1(1536.0f);
    sensor->setZ2(0.00001f);
    format.addComponent(makeComponent("Lx3D 1", 1, {{"Range", 3072, 1536, "WORD"}, {"Mark", 16, 4, "INT"}}, sensor));

    auto* image = new ImageTraits;
    image->setSizeX(64);
    image->setSizeY(2);
    image->setOffsetX(7);
    format.addComponent(makeComponent("Image", 2, {{"Image", 64, 64, "BYTE"}}, image));

    auto* world = new WorldRangeTraits;
    world->setLowerBoundX(-100.0f);
    // Nine digits are more than the written form keeps: the text becomes 1.23457e+08. The round
    // trip still holds because traits are compared by their text.
    world->setUpperBoundR(123456789.0f);
    world->setCoordinateUnit("mm");
    format.addComponent(makeComponent("World", 1, {{"X", 4, 1, "FLOAT"}}, world));

    auto* world3d = new WorldRangeTraits3D;
    world3d->setUpperBoundY(0.5f);
    world3d->setCoordinateUnit("m");
    format.addComponent(makeComponent("World3D", 3, {{"XYZ", 12, 3, "FLOAT"}, {"Flags", 2, 1, "WORD"}}, world3d));
    format.addComponent(makeComponent("Plain", 1, {{"Status", 4, 1, "DWORD"}}));
    return format;
}

} // namespace

// The version is written ahead of the layout, which is the order the reader needs to take the
// layout into account. For a layout value without a known text the parameter is left out, and the
// size of 0 comes from having no components.
TEST(DataFormatWriter, RootCarriesSizeVersionAndLayout)
{
    struct Row {
        const char* legend;
        // Kept as an int so that the last row can hold a value that is no named layout; the cast
        // happens where it is set.
        int layout;
        std::vector<std::pair<QString, QString>> expected;
    } rows[] = {
        {"SCAN", DataFormat::SCAN, {{"size", "0"}, {"version", "1"}, {"layout", "SCAN"}}},
        {"SUBCOMPONENT", DataFormat::SUBCOMPONENT, {{"size", "0"}, {"version", "1"}, {"layout", "SUBCOMPONENT"}}},
        {"unknown layout 2", 2, {{"size", "0"}, {"version", "1"}}},
    };
    for (const Row& row : rows) {
        DataFormat format;
        format.setName("N");
        format.setValueType("SCAN");
        format.setLayout(static_cast<DataFormat::Layout>(row.layout));
        const QDomElement root = format.toXml();
        EXPECT_EQ(root.tagName(), QStringLiteral("opix_data_format")) << row.legend;
        EXPECT_EQ(root.attribute("name"), QStringLiteral("N")) << row.legend;
        EXPECT_TRUE(root.parentNode().isNull()) << "toXml gives a free element";
        EXPECT_EQ(parametersOf(root), row.expected) << row.legend;
    }
}

// The children come in a fixed order: size, height, traits, then the sub-components. Parameters
// ahead of the traits matter to the reader, where one it does not know takes away traits that
// stand before it.
TEST(DataFormatWriter, ComponentWritesRowSizeHeightTraitsThenSubComponents)
{
    DataFormat format = formatWithEveryTraitsKind();
    const QDomElement component = format.getComponent(3)->toXml();
    EXPECT_EQ(component.tagName(), QStringLiteral("component"));
    QStringList children;
    for (QDomElement child = component.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Each child is reduced to its tag and name. The traits element has no name attribute, so
        // its entry ends with the colon.
        children << child.tagName() + ":" + child.attribute("name");
    }
    EXPECT_EQ(children, QStringList({"parameter:size", "parameter:height", "worldrangetraits3d:", "subcomponent:XYZ",
                                     "subcomponent:Flags"}));
    // 12 + 2 = 14 for one row. The component's own getSize would give 3 * 14 = 42.
    EXPECT_EQ(parameterValue(component, "size"), QStringLiteral("14")) << "row size, not height x row size";
    EXPECT_EQ(parameterValue(component, "height"), QStringLiteral("3"));

    const QDomElement plain = format.getComponent(4)->toXml();
    EXPECT_EQ(plain.elementsByTagName("subcomponent").count(), 1);
    EXPECT_EQ(parametersOf(plain).size(), 2u) << "no traits: only the two parameters";

    const QDomElement field = plain.firstChildElement("subcomponent");
    EXPECT_EQ(field.attribute("valuetype"), QStringLiteral("DWORD"));
    EXPECT_EQ(parameterValue(field, "size"), QStringLiteral("4"));
    EXPECT_EQ(parameterValue(field, "width"), QStringLiteral("1"));
}

// Numbers are written with up to six significant digits, without trailing zeros, and with an
// exponent when very small or large: 1536.0 becomes "1536", 0.00001 becomes "1e-05" and 123456789
// becomes "1.23457e+08". Digits beyond the sixth are lost in writing.
TEST(DataFormatWriter, FloatsAsPrintfG)
{
    DataFormat format = formatWithEveryTraitsKind();
    const QDomElement sensor = format.getComponent(0)->getTraits()->toXml();
    EXPECT_EQ(sensor.tagName(), QStringLiteral("sensorrangetraits"));
    EXPECT_EQ(parameterValue(sensor, "scale x"), QStringLiteral("0.05"));
    EXPECT_EQ(parameterValue(sensor, "origin z"), QStringLiteral("-12.5"));
    EXPECT_EQ(parameterValue(sensor, "fov x1"), QStringLiteral("1536"));
    EXPECT_EQ(parameterValue(sensor, "fov z2"), QStringLiteral("1e-05"));
    // All thirteen parameters appear, including those left at their initial value. Origin and
    // scale are grouped by axis, x before z.
    const std::vector<QString> order = {"coordinates", "fov x0", "fov x1", "fov x2", "fov x3", "fov z0", "fov z1",
                                        "fov z2", "fov z3", "origin x", "scale x", "origin z", "scale z"};
    std::vector<QString> names;
    for (const auto& parameter : parametersOf(sensor)) {
        names.push_back(parameter.first);
    }
    EXPECT_EQ(names, order);

    const QDomElement world = format.getComponent(2)->getTraits()->toXml();
    EXPECT_EQ(parameterValue(world, "upper bound r"), QStringLiteral("1.23457e+08"));
    EXPECT_EQ(parameterValue(world, "lower bound x"), QStringLiteral("-100"));
    EXPECT_EQ(parameterValue(world, "coordinate unit"), QStringLiteral("mm"));
}

// The format and whatever document toXml used internally are gone when the inner block ends. The
// element must keep its whole subtree alive by itself, so callers can place it into a document of
// their own later.
TEST(DataFormatWriter, FreeElementOutlivesTheDocumentItWasBuiltIn)
{
    QDomElement element;
    {
        const DataFormat format = formatWithEveryTraitsKind();
        element = format.getComponent(0)->toXml();
    }
    QDomDocument document;
    // The element belongs to another document, so it is imported before being appended. The true
    // asks for a deep copy; without it the traits and sub-components checked below would be
    // missing.
    document.appendChild(document.importNode(element, true));
    const QDomElement traits = document.documentElement().firstChildElement("sensorrangetraits");
    EXPECT_EQ(parameterValue(traits, "coordinates"), QStringLiteral("pixels"));
    EXPECT_EQ(document.documentElement().elementsByTagName("subcomponent").count(), 2);
}

// A raw "<" in an attribute would make the text unreadable as XML. The search shows that it was
// replaced, and parsing the text shows that ampersand and quotes come back unchanged too.
TEST(DataFormatWriter, TextsAreEscaped)
{
    SubComponent field;
    field.setName("a<b & \"c\"");
    field.setValueType("WORD");
    const std::string text = field.toString();
    EXPECT_EQ(text.find("a<b"), std::string::npos) << text;
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QString::fromStdString(text)));
    EXPECT_EQ(document.documentElement().attribute("name"), QStringLiteral("a<b & \"c\""));
}

// Writer and reader are checked against each other for both layouts. The formats print themselves
// on failure, because equality alone does not tell which part differs.
TEST(DataFormatWriter, ReadingTheWrittenTextGivesAnEqualFormat)
{
    for (int layout : {DataFormat::SCAN, DataFormat::SUBCOMPONENT}) {
        DataFormat written = formatWithEveryTraitsKind();
        written.setLayout(static_cast<DataFormat::Layout>(layout));
        DataFormat read;
        ASSERT_EQ(read.init(written.toString().c_str()), 0) << written.toString();
        EXPECT_TRUE(read == written) << "layout " << layout << "\n" << written.toString() << "\n" << read.toString();
        // Height times row size for each component in turn: 3088 + 128 + 4 + 42 + 4 = 3266.
        EXPECT_EQ(read.dataSize(), 3088 + 2 * 64 + 4 + 3 * 14 + 4);
    }
}

// Depth decides the indent: a child of the root has one blank, a child of a component two, and a
// child of a traits element three. The leading line break in each search text keeps a deeper
// indent from matching.
TEST(DataFormatWriter, TextIsIndentedOneBlankPerLevel)
{
    const std::string text = formatWithEveryTraitsKind().toString();
    EXPECT_NE(text.find("\n <parameter name=\"size\">3266</parameter>"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  <parameter name=\"height\">"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   <parameter name=\"size x\">64</parameter>"), std::string::npos) << text;
}
