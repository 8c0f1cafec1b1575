/*
 * Checks conversion between units and their base units by a table of factors, in both directions,
 * with the unit's name matched exactly. An empty unit means a plain number and leaves the value
 * alone, while a name that is not in the table raises ZavUnitException with the calling method and
 * the quoted name in its message.
 */
#include "core/UnitConverter.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

TEST(UnitConverter, ConvertsThroughTheTable)
{
    EXPECT_DOUBLE_EQ(1500.0, UnitConverter::ToBase("km", 1.5));
    EXPECT_EQ(180 * 0.01745329252, UnitConverter::ToBase("deg", 180));  // the table's constant, not pi
    EXPECT_NE(3.141592653589793, UnitConverter::ToBase("deg", 180));
    EXPECT_EQ(10.0, UnitConverter::ToBase("km/h", 36));
    // Data sizes step by 1024: 2147483648 / 1024^3 is 2, and 1000 / 1024 is 0.9765625.
    EXPECT_EQ(2.0, UnitConverter::ToUnit("GB", 2147483648.0));
    EXPECT_EQ(0.9765625, UnitConverter::ToUnit("kB", 1000));
    // This spelling is its own base and is not merged with m/s.
    EXPECT_EQ("m*s-1", UnitConverter::GetBaseUnit("m*s-1"));
    EXPECT_EQ("m/s", UnitConverter::GetBaseUnit("km/h"));
    EXPECT_EQ("B", UnitConverter::GetBaseUnit("MB"));
}

TEST(UnitConverter, EmptyUnitPassesThrough)
{
    EXPECT_EQ(4.5, UnitConverter::ToBase("", 4.5));
    EXPECT_EQ(4.5, UnitConverter::ToUnit("", 4.5));
    EXPECT_EQ("", UnitConverter::GetBaseUnit(""));
}

TEST(UnitConverter, UnknownUnitsAreRefusedByName)
{
    for (const char* unit : {"KM", "Km", " km", "km ", "cm"}) {
        SCOPED_TRACE(unit);
        try {
            UnitConverter::ToBase(unit, 1);
            // Reached only when nothing was thrown; it also leaves the test, so later units go
            // untried.
            FAIL();
        } catch (const ZavUnitException& e) {
            EXPECT_EQ(std::string("UnitConverter::ToBase - unknown Unit='") + unit + "'", e.message());
            EXPECT_EQ(0, e.code());
        }
    }
    EXPECT_THROW(UnitConverter::ToUnit("cm", 1), ZavUnitException);
    try {
        UnitConverter::GetBaseUnit("dm");
        FAIL();
    } catch (const ZavUnitException& e) {
        EXPECT_EQ("UnitConverter::GetBaseUnit - unknown Unit='dm'", e.message());
    }
}
