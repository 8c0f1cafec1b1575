// Record layouts (the handler list and the record size) and the per-handler validity ranges of a buffer.
#include "RingTestSupport.h"

#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

namespace {

// Builds a full layout of three handlers and a validity state on top of it. The state addresses a
// handler by name or by its position in the layout.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Room for three handlers and a record size of 57 bytes. The size is stored as given and
        // not worked out from the handlers.
        layout.Init(3, 57);
        layout.Add(&lnr);
        layout.Add(&lnl);
        layout.Add(&gps);
        state.Init(&layout);
    }

    // The handlers are declared before the layout that points to them, so they are destroyed after
    // it. The order of the Add calls gives them the positions 0, 1 and 2.
    CNamedHandler lnr{"lnr", "BRX01_IRC_000"};
    CNamedHandler lnl{"lnl", "BRX01_IRC_001"};
    CNamedHandler gps{"GPSIndex", "BRX01_IRC_002"};
    CDataVectorInfo layout;
    CDataVectorBufferState state;
};

TEST_F(LayoutTest, LookupsByNameAreExactAndFirstMatch)
{
    EXPECT_EQ(layout.GetCount(), 3);
    EXPECT_EQ(layout.GetRecordSize(), 57);
    EXPECT_EQ(layout.FindBySymbol("lnl"), &lnl);
    EXPECT_EQ(layout.FindBySymbol("LNL"), nullptr);
    EXPECT_EQ(layout.FindByChannelName("BRX01_IRC_002"), &gps);
    EXPECT_EQ(layout.IndexOfSymbol("GPSIndex"), 2);
    EXPECT_EQ(layout.IndexOfChannelName("BRX01_IRC_000"), 0);
    EXPECT_EQ(layout.IndexOfChannelName("missing"), -1);
    // A position outside the list gives null, while a failed name search gives -1.
    EXPECT_EQ(layout.GetAt(3), nullptr);
    EXPECT_EQ(layout.GetAt(-1), nullptr);
}

TEST_F(LayoutTest, FullListRaisesTheCollectionOverflow)
{
    CNamedHandler extra{"x", "y"};
    try {
        // The capacity is fixed by Init. A fourth handler raises an exception that names the size,
        // instead of growing the list.
        layout.Add(&extra);
        FAIL() << "no exception";
    } catch (const ZavCollectionException& e) {
        EXPECT_EQ(e.message(), "ObjectCollection - collection overflow (size:3)");
    }
    layout.Clear();
    EXPECT_EQ(layout.GetCount(), 0);
    EXPECT_EQ(layout.GetRecordSize(), 0);
    // The layout does not own its handlers: Clear drops the pointers and the record size, and the
    // objects stay usable.
    EXPECT_EQ(lnr.GetSymbol(), "lnr");  // the handlers live on
}

TEST_F(LayoutTest, NewStateHoldsNoValidRange)
{
    EXPECT_EQ(state.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state.GetFrom(i), -1);
        EXPECT_EQ(state.GetTo(i), -1);
    }
    EXPECT_FALSE(state.AnyContains(0));
}

TEST_F(LayoutTest, ExtendContinuesOrRestartsTheRange)
{
    // Only the index right after the end extends a range: 5..9 with 10 gives 5..10. An index
    // inside, such as 7, becomes the new end, so later entries count as invalid. Anything else
    // starts a range of one.
    struct Row {
        const char* legend;
        int from, to, value, expectedFrom, expectedTo;
    } rows[] = {
        {"continues the range", 5, 9, 10, 5, 10},
        {"a gap starts a new range", 5, 10, 12, 12, 12},
        {"an index inside cuts the range there", 5, 10, 7, 5, 7},
        {"below the range starts anew", 5, 10, 3, 3, 3},
        {"empty range starts at the index", -1, -1, 4, 4, 4},
    };
    for (const Row& row : rows) {
        state.SetFrom("lnl", row.from);
        state.SetTo("lnl", row.to);
        state.Extend("lnl", row.value);
        EXPECT_EQ(state.GetFrom(1), row.expectedFrom) << row.legend;
        EXPECT_EQ(state.GetTo(1), row.expectedTo) << row.legend;
    }
}

TEST_F(LayoutTest, RangesEndsAndAggregates)
{
    state.ExtendAll(0);
    state.ExtendAll(1);
    // The end is one past the last valid index, so SetEnd(8) stores 7 as the last.
    state.SetEnd("GPSIndex", 8);
    // The two ExtendAll calls made every range 0..1. Raising the start of lnr to 2 puts it behind
    // its end, which leaves that range empty, so index 1 is now valid only for the other two
    // handlers.
    state.SetFrom(0, 2);
    EXPECT_EQ(state.GetEnd("GPSIndex"), 8);
    EXPECT_EQ(state.GetTo(2), 7);
    EXPECT_EQ(state.GetMinFrom(), 0);
    EXPECT_EQ(state.GetMaxTo(), 7);
    EXPECT_EQ(state.GetMaxEnd(), 8);
    EXPECT_TRUE(state.Contains("GPSIndex", 7));
    EXPECT_FALSE(state.Contains("lnr", 1));
    EXPECT_TRUE(state.AnyContains(1));
    EXPECT_FALSE(state.AnyContains(8));
    state.ClearRange("lnl");
    EXPECT_EQ(state.GetFrom(1), -1);
    EXPECT_EQ(state.GetTo(1), -1);
    // Here too the end is exclusive: 20 makes 19 the last valid index.
    state.SetAllEnd(20);
    EXPECT_EQ(state.GetTo(0), 19);
    state.Clear();
    EXPECT_EQ(state.GetMaxTo(), -1);
}

TEST_F(LayoutTest, UnknownHandlersAreIgnored)
{
    // Setters with an unknown name or position do nothing, and getters answer -1, the same as for
    // an empty range.
    state.SetFrom("nope", 3);
    state.SetTo(7, 3);
    state.Extend(-1, 3);
    EXPECT_EQ(state.GetFrom("nope"), -1);
    EXPECT_EQ(state.GetTo(3), -1);
    EXPECT_EQ(state.GetEnd(-1), -1);
    // Both ends of an unknown handler read as -1, so a bare range comparison would accept -1.
    // Contains must still say no.
    EXPECT_FALSE(state.Contains("nope", -1));
    EXPECT_EQ(state.IndexOf("nope"), -1);
    EXPECT_EQ(state.IndexOf("lnl"), 1);
    EXPECT_EQ(state.GetMinFrom(), -1);

    CDataVectorBufferState empty;
    // Without a layout there are no handlers, and the extremes report -1.
    empty.Init(nullptr);
    EXPECT_EQ(empty.GetMinFrom(), -1);
    EXPECT_EQ(empty.GetMaxTo(), -1);
}

}  // namespace
