// Encoder counting: 16- and 32-bit counters unwrapped to 64-bit counts, and the signed, resynchronised
// wheel position.
#include "core/Irc.h"
#include "core/IrcUnwrapper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step16Row {
    const char* legend;
    uint16_t from;
    uint16_t to;
    int64_t step;
};

// A difference of 0x7FFF or more in size is taken as a wrap and corrected by 65536: 65535 to 4 is
// -65531 + 65536 = 5, and 0 to 32767 is 32767 - 65536 = -32769. Readings must therefore come often
// enough to keep real movement below that.
TEST(IrcUnwrapperTest, SixteenBitStepsAsATable)
{
    const Step16Row rows[] = {
        {"forward across the wrap", 65535, 4, 5},
        {"backward across the wrap", 4, 65535, -5},
        {"largest forward step", 0, 32766, 32766},
        {"forward 0x7FFF counts as a backward wrap", 0, 32767, -32769},
        {"backward 0x7FFF counts as a forward wrap", 32767, 0, 32769},
        {"largest backward step", 32766, 0, -32766},
        {"no movement", 1234, 1234, 0},
        {"plain forward", 100, 110, 10},
        {"plain backward", 110, 105, -5},
        {"forward from the top half", 40000, 65535, 25535},
        {"half range forward", 0, 32768, -32768},
    };
    for (const Step16Row& row : rows) {
        CIrcUnwrapper unwrapper;
        // The first call brings the counter to the start value and may itself count as a wrap:
        // 65535 gives -1. The second adds no step, so it reads the count to subtract.
        unwrapper.Unwrap16(row.from);
        const int64_t before = unwrapper.Unwrap16(row.from);
        EXPECT_EQ(unwrapper.Unwrap16(row.to) - before, row.step) << row.legend;
        EXPECT_EQ(CIrcUnwrapper::Step16(row.from, row.to), row.step) << row.legend;
    }
}

struct Step32Row {
    const char* legend;
    uint32_t from;
    uint32_t to;
    int64_t step;
};

// The same rule with 2^32 as the correction and 2^31 - 1 as the limit.
TEST(IrcUnwrapperTest, ThirtyTwoBitStepsAsATable)
{
    const Step32Row rows[] = {
        {"backward by 6", 10, 4, -6},
        {"forward across the wrap", 4294967295u, 3, 4},
        {"backward across the wrap", 3, 4294967295u, -4},
        {"largest forward step", 0, 2147483646u, 2147483646LL},
        {"forward 2^31-1 counts as a backward wrap", 0, 2147483647u, 2147483647LL - 4294967296LL},
        {"backward 2^31-1 counts as a forward wrap", 2147483647u, 0, 4294967296LL - 2147483647LL},
    };
    for (const Step32Row& row : rows)
        EXPECT_EQ(CIrcUnwrapper::Step32(row.from, row.to), row.step) << row.legend;
}

TEST(IrcUnwrapperTest, CountsFromZeroAfterResetAndKeepsGrowing)
{
    CIrcUnwrapper unwrapper;
    EXPECT_EQ(unwrapper.Unwrap16(100), 100);  // the first reading measures from 0
    int64_t count = 100;
    uint16_t reading = 100;
    // The bound works out to 10 steps. A step of 30000 stays below the wrap limit, and the total
    // of 300100 passes four turns of the counter.
    for (int lap = 0; lap < 5 * 65536 / 30000; ++lap) {
        // The cast drops the overflow just as a 16-bit counter does.
        reading = static_cast<uint16_t>(reading + 30000);
        count += 30000;
        EXPECT_EQ(unwrapper.Unwrap16(reading), count);
    }
    EXPECT_GT(count, 65536 * 4);
    unwrapper.Reset();
    EXPECT_EQ(unwrapper.Unwrap16(65535), -1);
    // The 32-bit side still has 0 as its previous reading, so 10 adds ten to the shared count of
    // -1, giving 9. The next reading, 4, takes six off.
    EXPECT_EQ(unwrapper.Unwrap32(10), -1 + 10);  // one count, two previous readings
    EXPECT_EQ(unwrapper.Unwrap32(4), 3);
}

struct PositionRow {
    const char* legend;
    int orientation;
    std::vector<uint16_t> readings;
    std::vector<int64_t> positions;
};

// The first reading sets the reference and gives position 0, whatever its value. Only the sign of
// the orientation counts: 5 does not scale the steps, and 0 runs backward like -1.
TEST(IrcTest, PositionsAsATable)
{
    const PositionRow rows[] = {
        {"backward wheel", -1, {100, 110, 105}, {0, -10, -5}},
        {"orientation 0 is backward", 0, {7, 9}, {0, -2}},
        {"forward wheel across the wrap", 1, {65530, 3, 65534}, {0, 9, 4}},
        {"first reading is the reference", 5, {40000, 40001}, {0, 1}},
    };
    for (const PositionRow& row : rows) {
        CIrc irc;
        irc.SetDirection(row.orientation);
        for (size_t i = 0; i < row.readings.size(); ++i)
            EXPECT_EQ(irc.Update(row.readings[i]), row.positions[i]) << row.legend << " #" << i;
    }
}

TEST(IrcTest, PeekDoesNotMoveAndResyncTakesTheNextReadingAsReference)
{
    CIrc irc;
    EXPECT_EQ(irc.SetDirection(1), 1);
    irc.Update(1000);
    irc.Update(1010);
    // Peeking computes 10 + 5 for a reading of 1015 but stores nothing, as the next check shows.
    EXPECT_EQ(irc.PeekPosition(1015), 15);
    EXPECT_EQ(irc.GetPosition(), 10);
    EXPECT_EQ(irc.Unwrap(1005), 5);
    irc.RequestResync();
    // The jump from 1010 to 5000 is not counted. The position stays at 10, and 5000 becomes the
    // new reference, so 5003 gives 13.
    EXPECT_EQ(irc.Update(5000), 10);
    EXPECT_EQ(irc.Update(5003), 13);
    irc.RequestResync2();
    EXPECT_EQ(irc.Update(9), 13);
    EXPECT_EQ(irc.Scale(-4), -4);
    EXPECT_EQ(irc.SetDirection(-3), -1);
    // Changing the direction also sets the position back to 0, so a caller that needs the old one
    // must read it first.
    EXPECT_EQ(irc.GetPosition(), 0);
    EXPECT_EQ(irc.Scale(-4), 4);
}

}  // namespace
