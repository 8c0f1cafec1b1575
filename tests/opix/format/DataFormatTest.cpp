// The data format model: value types, sizes, offsets, name look-ups, copies and equality.
#include "FormatBuilders.h"

#include <opix/ImageTraits.h>
#include <opix/SensorRangeTraits.h>
#include <opix/ValueType.h>
#include <opix/WorldRangeTraits.h>

#include <gtest/gtest.h>

#include <limits>

using namespace opix;

// Case is ignored but blanks are not: "WORD " with its trailing blank is UNKNOWN. Text from a
// document therefore has to be trimmed before it gets here, which the reader does for
// sub-components.
TEST(ValueType, TextsGiveTheirCodes)
{
    struct Row {
        const char* text;
        ValueType expected;
    } rows[] = {
        {"BYTE", BYTE},   {"word", WORD},        {"DWord", DWORD}, {"INT", INT},   {"float", FLOAT},
        {"FLOATFLOAT", FLOATFLOAT}, {"rgb1", RGB1}, {"RGB2", RGB2}, {"WORD ", UNKNOWN}, {"", UNKNOWN},
        {"SHORT", UNKNOWN},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(stringToValueType(row.text), row.expected) << "'" << row.text << "'";
    }
    SubComponent field;
    // The field is given text and answers with the code, so the same case-blind matching applies
    // to a type set by hand.
    field.setValueType("Int");
    EXPECT_EQ(field.getValueTypeEnum(), INT);
}

// Nothing found is reported as -1 for offsets and as null for components, because 0 is a valid
// offset: the first component of a filled format starts there. RANGE and SCAN are the defaults
// other tests rely on when they set neither.
TEST(DataFormat, EmptyFormatHasNothingToFind)
{
    DataFormat format;
    EXPECT_EQ(format.dataSize(), 0);
    EXPECT_EQ(format.numComponents(), 0u);
    EXPECT_EQ(format.getComponent(0), nullptr);
    EXPECT_EQ(format.getComponentOffset(0u), -1);
    EXPECT_EQ(format.getSubComponentOffset("Lx3D 1", "Range"), -1);
    EXPECT_EQ(format.getConfigType(), DataFormat::RANGE);
    EXPECT_EQ(format.getLayout(), DataFormat::SCAN);
}

// Offsets follow the order of adding. The profile component takes 1 * (3072 + 16) = 3088 bytes,
// which puts "Mark" at 3072. Names are looked up without regard to case, and an index one past the
// end gives -1.
TEST(DataFormat, ProfileFormatSizesAndOffsets)
{
    DataFormat format;
    addProfileComponent(format);
    EXPECT_EQ(format.dataSize(), 3088);
    EXPECT_EQ(format.getComponent(0)->getSize(), 3088u);
    EXPECT_EQ(format.getSubComponentOffset("Lx3D 1", "Range"), 0);
    EXPECT_EQ(format.getSubComponentOffset("Lx3D 1", "Mark"), 3072);
    EXPECT_EQ(format.getSubComponentOffset("lx3d 1", "mark"), 3072);
    EXPECT_EQ(format.getSubComponentOffset(0u, 1u), 3072);
    EXPECT_EQ(format.getSubComponentOffset(0u, 2u), -1);
    EXPECT_EQ(format.getSubComponentOffset("Lx3D 1", "Intensity"), -1);
    EXPECT_EQ(format.getComponentOffset(1u), -1);

    // Four rows of 6 + 4 bytes make 40, so the total grows from 3088 to 3128. The offset of "B" is
    // that of its first row: 3088 + 6 = 3094.
    format.addComponent(makeComponent("Extra", 4, {{"A", 6, 3, "WORD"}, {"B", 4, 1, "DWORD"}}));
    EXPECT_EQ(format.getComponentOffset(1u), 3088);
    EXPECT_EQ(format.getComponentOffset("EXTRA"), 3088);
    EXPECT_EQ(format.getSubComponentOffset("Extra", "B"), 3094);
    EXPECT_EQ(format.dataSize(), 3128);
}

// A component computes its size when asked, while the format keeps a stored total. Adding a
// component updates that total, but a change made to a component already inside does not reach it
// until calculateSize is called.
TEST(DataFormat, CachedDataSizeFollowsOnlyCalculateSize)
{
    DataFormat format;
    addProfileComponent(format);
    // The format hands out its components as const, so changing one in place takes a cast. Code
    // that does this must call calculateSize itself afterwards.
    Component* component = const_cast<Component*>(format.getComponent(0));
    component->setHeight(2);
    EXPECT_EQ(component->getSize(), 6176u);
    EXPECT_EQ(format.dataSize(), 3088);
    format.calculateSize();
    EXPECT_EQ(format.dataSize(), 6176);
}

// Two names that differ only in case are the same to a look-up, and the earlier one is found even
// if the later one matches exactly. "VALUE" thus gives offset 0 and not 2. "X" finds "x" behind
// both fields at 2 + 4 = 6.
TEST(DataFormat, FirstOfNamesDifferingInCaseWins)
{
    DataFormat format;
    format.addComponent(makeComponent("C", 1, {{"Value", 2, 1, "WORD"}, {"VALUE", 4, 1, "INT"}, {"x", 1, 1, "BYTE"}}));
    const Component* component = format.getComponent(0);
    EXPECT_EQ(component->getNamedSubComponent("value"), component->getSubComponent(0));
    EXPECT_EQ(component->getSubComponentOffset("VALUE"), 0);
    EXPECT_EQ(component->getSubComponentOffset("X"), 6);
}

// The second constructor argument chooses whether components are copied. A shallow copy has the
// name, value type and layout but no components, so its size is 0 and it does not equal its
// source. A deep copy is equal and holds component objects of its own.
TEST(DataFormat, ShallowCopyKeepsTextsOnly)
{
    DataFormat format;
    format.setName("PROFILE");
    format.setValueType("SCAN");
    format.setLayout(DataFormat::SUBCOMPONENT);
    addProfileComponent(format);

    DataFormat shallow(format, false);
    EXPECT_EQ(shallow.getName(), "PROFILE");
    EXPECT_EQ(shallow.getValueType(), "SCAN");
    EXPECT_EQ(shallow.getLayout(), DataFormat::SUBCOMPONENT);
    EXPECT_EQ(shallow.numComponents(), 0u);
    EXPECT_EQ(shallow.dataSize(), 0);
    EXPECT_FALSE(shallow == format);

    DataFormat deep(format);
    EXPECT_TRUE(deep == format);
    EXPECT_NE(deep.getComponent(0), format.getComponent(0));

    DataFormat assigned;
    assigned = format;
    EXPECT_TRUE(assigned == format);
    const DataFormat& same = assigned;
    // An assignment that dropped its own components before copying them from the right-hand side
    // would lose them here, and the comparison below would fail.
    assigned = same; // a format assigned to itself stays as it is
    EXPECT_TRUE(assigned == format);
}

// Equality goes by content and not by address: the first check compares two formats built
// separately. Each later check changes a single part, so a part left out of the comparison shows
// up on its own.
TEST(DataFormat, EqualityLooksAtEveryPart)
{
    auto makeFormat = [](float scale) {
        DataFormat format;
        auto* traits = new SensorRangeTraits;
        traits->setScaleX(scale);
        format.addComponent(makeComponent("Lx3D 1", 1, {{"Range", 8, 4, "WORD"}}, traits));
        // The format is returned by value, so its components and their traits have to come through
        // copying or moving for the comparisons to hold.
        return format;
    };
    EXPECT_TRUE(makeFormat(0.5f) == makeFormat(0.5f));
    EXPECT_FALSE(makeFormat(0.5f) == makeFormat(0.25f)) << "traits differ in their text form";

    DataFormat renamed = makeFormat(0.5f);
    const_cast<Component*>(renamed.getComponent(0))->setName("lx3d 1");
    // Look-ups ignore case but equality does not. Two formats can answer all name queries alike
    // and still be unequal.
    EXPECT_FALSE(renamed == makeFormat(0.5f)) << "names compare exactly";

    DataFormat image = makeFormat(0.5f);
    image.setConfigType(DataFormat::IMAGE);
    EXPECT_FALSE(image == makeFormat(0.5f));
}

// The object to replace is recognised by its address. A sub-component with equal content that is
// not held by this component is refused, and nothing changes.
TEST(Component, ReplaceSubComponentByIdentity)
{
    Component component;
    component.addSubComponent(makeField({"A", 4, 2, "WORD"}));
    component.addSubComponent(makeField({"B", 4, 1, "INT"}));

    SubComponent stranger; // equal to "A" in content, but not one of the component's own objects
    stranger.setName("A");
    stranger.setSize(4);
    stranger.setWidth(2);
    stranger.setValueType("WORD");
    SubComponent* replacement = makeField({"A", 10, 5, "WORD"});
    // After a refusal the replacement has not been taken over, so the test can offer the same
    // object again below. The size stays at 4 + 4 = 8.
    EXPECT_FALSE(component.replaceSubComponent(&stranger, replacement));
    EXPECT_EQ(component.getSize(), 8u);

    const SubComponent* own = component.getSubComponent(0);
    // The exchange keeps the position, so offsets of later fields follow the new size: 10 + 4 = 14
    // in all. The old pointer is not used again after this.
    EXPECT_TRUE(component.replaceSubComponent(own, replacement));
    EXPECT_EQ(component.getSubComponent(0), replacement);
    EXPECT_EQ(component.getSize(), 14u);
    // Replacing an object by itself must not destroy it. Reading its size on the next line would
    // otherwise touch freed memory.
    EXPECT_TRUE(component.replaceSubComponent(replacement, replacement)) << "the same object stays in place";
    EXPECT_EQ(component.getSubComponent(0)->getSize(), 10u);
}

// A deep copy clones the traits as well, so both components hold separate objects of the same
// kind. A shallow copy leaves out the sub-components but still has traits and height; its size is
// 3 * 0 = 0.
TEST(Component, CopiesCloneTraitsAndSubComponentsWhenDeep)
{
    auto* traits = new WorldRangeTraits;
    traits->setCoordinateUnit("mm");
    traits->setUpperBoundR(120.5f);
    Component component(traits);
    component.setName("World");
    component.setHeight(3);
    component.addSubComponent(makeField({"X", 4, 1, "FLOAT"}));
    // If the old traits were deleted before the new pointer was stored, this call would leave the
    // component with a dangling pointer, which the copies below would then read.
    component.setTraits(traits); // setting the traits already held changes nothing

    Component deep(component);
    EXPECT_TRUE(deep == component);
    ASSERT_NE(deep.getTraits(), nullptr);
    EXPECT_NE(deep.getTraits(), component.getTraits());
    const auto* copied = dynamic_cast<const WorldRangeTraits*>(deep.getTraits());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getCoordinateUnit(), "mm");
    EXPECT_FLOAT_EQ(copied->getUpperBoundR(), 120.5f);

    Component shallow(component, false);
    EXPECT_EQ(shallow.numSubComponents(), 0u);
    EXPECT_EQ(shallow.getSize(), 0u);
    EXPECT_EQ(shallow.getHeight(), 3u);
    EXPECT_NE(shallow.getTraits(), nullptr);
}

// The clone arrives as a base pointer, so the cast checks that the concrete kind survived. The
// caller owns the clone and has to delete it.
TEST(Traits, CloneKeepsKindAndFields)
{
    ImageTraits image;
    image.setSizeX(640);
    image.setSizeY(480);
    image.setOffsetX(12);
    image.setOffsetY(3);
    Traits* clone = image.clone();
    auto* imageClone = dynamic_cast<ImageTraits*>(clone);
    ASSERT_NE(imageClone, nullptr);
    EXPECT_EQ(imageClone->getTraitsType(), "ImageTraits");
    EXPECT_EQ(imageClone->getSizeX(), 640u);
    EXPECT_EQ(imageClone->getOffsetY(), 3u);
    EXPECT_EQ(clone->toString(), image.toString());
    delete clone;
}

// Three rows of 2147483648 bytes make 6442450944, which 32 bits cannot hold; wrapped, it would
// look like a plausible 2147483648. The component answers with the largest 32-bit value and the
// format with -1.
TEST(DataFormat, OversizedFormatReportsItselfInsteadOfWrapping)
{
    DataFormat format;
    // 3 rows of 2^31 bytes: far beyond what a scan can be addressed with.
    format.addComponent(makeComponent("Huge", 3, {{"A", 0x80000000u, 1, "BYTE"}}));
    // This component is small, but it lies behind the huge one. Its offset cannot be expressed
    // either, so asking for it gives -1 as for a name that is not there.
    format.addComponent(makeComponent("After", 1, {{"B", 4, 1, "INT"}}));
    EXPECT_EQ(format.dataSize(), -1);
    EXPECT_EQ(format.getComponentOffset("After"), -1);
    EXPECT_EQ(format.getSubComponentOffset("After", "B"), -1);
    EXPECT_EQ(format.getComponent(0)->getSize(), std::numeric_limits<uint32_t>::max());
}
