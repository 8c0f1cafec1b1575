// The ring of records: reservation, commit, cancel, drop, restart and the reading window, and the rule
// that the record stamped with an index is the one Get returns for it.
#include "RingTestSupport.h"

#include "core/DataObjectBuffer.h"
#include "core/DataVectorBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

// Every ring behaves alike whether its records were made whole by the creator or are made on use.
enum class RecordsMade { Whole, OnUse };

// Runs the same expectations over both ways of supplying records, so a ring must not show whether
// its records existed before their first use.
class RingTest : public ::testing::TestWithParam<RecordsMade> {
protected:
    CRecordArray Records(int count) const
    {
        if (GetParam() == RecordsMade::OnUse)
            return CRecordArray::MadeOnUse<CTestRecord>(count);
        // The ring's record array takes over the new[] array, so the test must not delete it.
        return CRecordArray::Adopt(new CTestRecord[static_cast<size_t>(count)], count);
    }

    // An ASSERT inside a helper returns from the helper only. If Init failed here, the calling
    // test would still run on, against an uninitialised ring.
    void Make(int count, bool writable = true) { ASSERT_TRUE(ring.Init(Records(count), writable)); }

    // The record Get returns for the index carries that index, and lies in slot index mod count.
    void ExpectStamped(int index)
    {
        CDataObject* record = ring.Get(index);
        ASSERT_NE(record, nullptr) << index;
        EXPECT_EQ(record->GetAbsIndex(), index);
        // A second Get must give the same object, which matters most for records made on use:
        // reading must not make a new one.
        EXPECT_EQ(record, ring.Get(index));
    }

    CDataObjectBuffer ring;
};

TEST_P(RingTest, UninitialisedBufferRefusesEverything)
{
    // Before Init the calls answer with their failure values, -1, null or false, so callers can
    // test the result without asking IsInitialised first.
    EXPECT_FALSE(ring.IsInitialised());
    EXPECT_EQ(ring.Reserve(), -1);
    EXPECT_EQ(ring.Append(), -1);
    EXPECT_EQ(ring.Get(0), nullptr);
    EXPECT_EQ(ring.FindByKey(0.0), nullptr);
    EXPECT_FALSE(ring.Restart(3));
    EXPECT_FALSE(ring.Init(new CTestRecord[1], 0, true));  // an empty ring is refused (and the array freed)
}

TEST_P(RingTest, FifthAppendOnFourSlotsDropsTheOldest)
{
    Make(4);
    EXPECT_EQ(ring.GetCount(), 4);
    EXPECT_EQ(ring.GetItemSize(), static_cast<int>(sizeof(CTestRecord)));
    EXPECT_EQ(ring.GetStorageSize(), 4 * static_cast<int>(sizeof(CTestRecord)));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ring.Append(), i);
    EXPECT_EQ(ring.GetFirst(), 0);
    EXPECT_FALSE(ring.IsWrapped());
    // Index 4 maps to slot 4 % 4 = 0, which held index 0. The window therefore moves to 1..4, and
    // both 0 and 5 read as null.
    EXPECT_EQ(ring.Append(), 4);
    EXPECT_EQ(ring.GetRingPosition(), 0);
    EXPECT_TRUE(ring.IsWrapped());
    EXPECT_EQ(ring.GetFirst(), 1);
    EXPECT_EQ(ring.GetLast(), 4);
    EXPECT_EQ(ring.Get(0), nullptr);
    EXPECT_EQ(ring.Get(4), ring.Get(0 + 4));
    for (int i = 1; i <= 4; ++i)
        ExpectStamped(i);
    EXPECT_EQ(ring.Get(5), nullptr);
    EXPECT_EQ(ring.Get(-1), nullptr);
}

TEST_P(RingTest, PendingReservationIsReadableAndCommittedOnlyInOrder)
{
    Make(4);
    for (int i = 0; i < 4; ++i)
        ring.Append();
    // With 0..3 committed, reserving 4 needs the slot of index 0. First moves to 1 at once, but
    // last stays 3 until the commit, so a reader that stops at GetLast never reaches the
    // unfinished record.
    EXPECT_EQ(ring.Reserve(), 4);
    EXPECT_EQ(ring.GetLast(), 3);
    EXPECT_EQ(ring.GetFirst(), 1);  // the oldest is given up at reservation
    ExpectStamped(4);
    // A commit must name the reserved index. A wrong one returns -1 and leaves the reservation
    // standing, so Commit(4) still works afterwards.
    EXPECT_EQ(ring.Commit(5), -1);
    EXPECT_EQ(ring.GetLast(), 3);
    EXPECT_EQ(ring.Commit(4), 4);
    EXPECT_EQ(ring.GetLast(), 4);
    EXPECT_EQ(ring.GetReservedIndex(), -1);
    EXPECT_EQ(ring.Commit(4), -1);  // nothing reserved any more
}

TEST_P(RingTest, CancelGivesTheIndexOutAgain)
{
    Make(4);
    for (int i = 0; i < 4; ++i)
        ring.Append();
    ASSERT_EQ(ring.Reserve(), 4);
    EXPECT_EQ(ring.Cancel(5), -1);
    // Cancel returns the last committed index, here 3, and withdraws index 4 from reading.
    EXPECT_EQ(ring.Cancel(4), 3);
    EXPECT_EQ(ring.GetLast(), 3);
    // Cancelling does not bring index 0 back. Its slot was given up by the reservation, so the
    // ring now holds only 1..3.
    EXPECT_EQ(ring.GetFirst(), 1);
    EXPECT_EQ(ring.Get(4), nullptr);
    EXPECT_EQ(ring.Reserve(), 4);
    EXPECT_EQ(ring.Commit(4), 4);
    for (int i = 1; i <= 4; ++i)
        ExpectStamped(i);
}

// The ring position once moved on with every reservation, so after a second Reserve, a Cancel or a
// DropLast the next record was stamped in one slot and read from another.
struct PositionRow {
    const char* legend;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*disturb)(CDataObjectBuffer&);
};

// Slot and index must stay tied together as index % 5, whatever reservations, cancels or drops
// came before. The disturbance runs before each normal reserve and commit, so an error in the slot
// would build up over the rounds and show.
TEST_P(RingTest, RecordStampedWithAnIndexIsTheOneGetReturnsAfterEveryDisturbance)
{
    const PositionRow rows[] = {
        {"second Reserve before Commit", [](CDataObjectBuffer& r) { r.Reserve(); }},
        {"Cancel", [](CDataObjectBuffer& r) { r.Cancel(r.Reserve()); }},
        {"two Appends and a DropLast", [](CDataObjectBuffer& r) {
             r.Append();
             r.Append();
             r.DropLast();
         }},
        {"Append, Reserve, Cancel, DropLast", [](CDataObjectBuffer& r) {
             r.Append();
             r.Cancel(r.Reserve());
             r.DropLast();
             r.Append();
         }},
        {"three Reserves", [](CDataObjectBuffer& r) {
             r.Reserve();
             r.Reserve();
             r.Reserve();
         }},
    };
    for (const PositionRow& row : rows) {
        SCOPED_TRACE(row.legend);
        CDataObjectBuffer buffer;
        ASSERT_TRUE(buffer.Init(Records(5), true));
        // A round commits at least one record, so 13 rounds take the five slots past their second
        // wrap.
        for (int round = 0; round < 13; ++round) {
            row.disturb(buffer);
            const int index = buffer.Reserve();
            ASSERT_GE(index, 0);
            EXPECT_EQ(buffer.GetRingPosition(), index % 5);
            CDataObject* record = buffer.Get(index);
            ASSERT_NE(record, nullptr);
            // The stamp is already there before the commit, which lets a writer fill the record
            // through Get.
            EXPECT_EQ(record->GetAbsIndex(), index);
            record->SetKey(index);
            ASSERT_EQ(buffer.Commit(index), index);
            // Checks the whole window and not just the new record, since a misplaced write would
            // damage an older one. The max keeps the loop from starting at -1, the value of an
            // empty ring.
            for (int i = std::max(0, buffer.GetFirst()); i <= buffer.GetLast(); ++i) {
                CDataObject* held = buffer.Get(i);
                ASSERT_NE(held, nullptr) << i;
                EXPECT_EQ(held->GetAbsIndex(), i);
            }
            // The key was written through the reserved index and is read back through the last
            // one, proving that both lead to the same slot.
            EXPECT_EQ(buffer.Get(buffer.GetLast())->GetKey(), index);
        }
    }
}

TEST_P(RingTest, DropLastShrinksFromTheNewestEnd)
{
    Make(4);
    ring.Append();
    ring.DropLast();
    // Dropping the only record makes the ring empty again, with both ends at -1, and the next
    // index is 0 once more.
    EXPECT_EQ(ring.GetFirst(), -1);
    EXPECT_EQ(ring.GetLast(), -1);
    // Nothing held: a further DropLast must not push last below -1 and make Reserve hand out -1.
    ring.DropLast();
    EXPECT_EQ(ring.GetLast(), -1);
    EXPECT_EQ(ring.Reserve(), 0);
    ring.Commit(0);
    ring.Append();
    ring.Append();
    // Indices 0, 1 and 2 are held here. Dropping 2 leaves last at 1, so the following Append gives
    // out 2 again and must restamp that slot.
    ring.DropLast();
    EXPECT_EQ(ring.GetFirst(), 0);
    EXPECT_EQ(ring.GetLast(), 1);
    EXPECT_EQ(ring.Append(), 2);
    ExpectStamped(2);
}

TEST_P(RingTest, RestartContinuesAtAGivenIndex)
{
    Make(400);
    ring.Append();
    // Restart forgets the old records and commits one at the given index, so first and last are
    // both 1000. Its slot is 1000 % 400 = 200.
    ASSERT_TRUE(ring.Restart(1000));
    EXPECT_EQ(ring.GetFirst(), 1000);
    EXPECT_EQ(ring.GetLast(), 1000);
    EXPECT_EQ(ring.GetRingPosition(), 200);
    ExpectStamped(1000);
    // Index 600 shares slot 200 with index 1000. Get must compare against the window, as the slot
    // alone would return the wrong record.
    EXPECT_EQ(ring.Get(600), nullptr);
    EXPECT_EQ(ring.Append(), 1001);
    ExpectStamped(1001);
    EXPECT_FALSE(ring.Restart(-1));
}

TEST_P(RingTest, IndicesStopAtTheLargestInsteadOfOverflowing)
{
    Make(4);
    // Starting one below the largest int leaves room for exactly one more record. After that
    // Reserve and Append return -1, and the record already held stays readable.
    ASSERT_TRUE(ring.Restart(std::numeric_limits<int>::max() - 1));
    EXPECT_EQ(ring.Append(), std::numeric_limits<int>::max());
    EXPECT_EQ(ring.Reserve(), -1);
    EXPECT_EQ(ring.Append(), -1);
    ExpectStamped(std::numeric_limits<int>::max());
}

TEST_P(RingTest, ReadOnlyBufferRefusesReservations)
{
    // Without write permission Restart is refused as well, because it would stamp a record.
    Make(4, false);
    EXPECT_EQ(ring.Reserve(), -1);
    EXPECT_EQ(ring.Append(), -1);
    EXPECT_FALSE(ring.Restart(0));
}

TEST_P(RingTest, ResetEmptiesTheRingAndTheRecordsButKeepsWrapped)
{
    Make(2);
    // Three appends on two slots set the wrapped flag and leave key 7.5 in the records, so the
    // checks below can tell what Reset clears.
    for (int i = 0; i < 3; ++i)
        ring.Get(ring.Append())->SetKey(7.5);
    ring.Lock();
    ring.Reset();
    // Reset also releases the busy flag, even though it was taken before the call.
    EXPECT_FALSE(ring.IsBusy());
    EXPECT_TRUE(ring.IsWrapped());
    EXPECT_EQ(ring.GetFirst(), -1);
    EXPECT_EQ(ring.GetLast(), -1);
    EXPECT_EQ(ring.Get(0), nullptr);
    EXPECT_EQ(ring.Append(), 0);
    // Index 0 reuses a slot that held 7.5, so a zero key shows that the old content did not
    // survive.
    EXPECT_EQ(ring.Get(0)->GetKey(), 0.0);
}

TEST_P(RingTest, FindByKeyWalksBackFromTheNewest)
{
    Make(4);
    // Indices 0..5 get the keys 0, 1, 2, 0, 1, 2, and four slots keep 2..5. Key 2 is held at 2 and
    // 5, and the newer one wins. Key 0 is found at 3, since index 0 has been dropped.
    for (int i = 0; i < 6; ++i)
        ring.Get(ring.Append())->SetKey(i % 3);
    EXPECT_EQ(ring.FindByKey(2.0)->GetAbsIndex(), 5);
    EXPECT_EQ(ring.FindByKey(0.0)->GetAbsIndex(), 3);
    // A result other than null does not mean a match, so a caller that needs the exact key must
    // compare it.
    EXPECT_EQ(ring.FindByKey(9.0)->GetAbsIndex(), 5);  // none: the newest
}

TEST_P(RingTest, BusyFlagIsAdvisory)
{
    Make(2);
    EXPECT_TRUE(ring.TryLock());
    EXPECT_FALSE(ring.TryLock());
    EXPECT_EQ(ring.Append(), 0);  // the buffer itself ignores it
    ring.Unlock();
    EXPECT_TRUE(ring.TryLock());
}

INSTANTIATE_TEST_SUITE_P(RecordsMadeWholeOrOnUse, RingTest, ::testing::Values(RecordsMade::Whole, RecordsMade::OnUse),
                         [](const ::testing::TestParamInfo<RecordsMade>& made) {
                             // Gives the two runs readable names in the test output instead of
                             // numbers.
                             return made.param == RecordsMade::OnUse ? "OnUse" : "Whole";
                         });

TEST(DataVectorBufferTest, KeepsLayoutAndClearsValidityOnReset)
{
    CDataVectorBuffer buffer;
    EXPECT_EQ(buffer.GetState(), nullptr);
    // The last argument is the layout. It may be null: the validity state exists all the same and
    // GetInfo returns null.
    ASSERT_TRUE(buffer.Init(new CTestRecord[3], 3, true, nullptr));
    ASSERT_NE(buffer.GetState(), nullptr);
    EXPECT_EQ(buffer.GetInfo(), nullptr);
    const int index = buffer.Append();
    CDataVector* record = buffer.Get(index);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetSize(), 16);
    buffer.Reset();
    EXPECT_EQ(buffer.GetLast(), -1);
}

TEST(DataVectorBufferTest, RefusesRecordsThatAreNotDataVectors)
{
    CDataVectorBuffer buffer;
    CDataObjectBuffer& base = buffer;
    // The call goes through the base class, where plain records are accepted by type. The buffer
    // has to refuse them at run time, because its Get hands records out as CDataVector.
    EXPECT_FALSE(base.Init(new CDataObject[3], 3, true));
    EXPECT_FALSE(base.Init(CRecordArray::MadeOnUse<CDataObject>(3), true));
    EXPECT_FALSE(buffer.IsInitialised());
}

TEST(DataVectorTest, CopyFromNeedsEqualPayloadSizes)
{
    CTestRecord source;
    source.SetTag(7);
    source.GetData()[3] = 0x5A;
    source.SetAbsIndex(12);
    source.SetKey(1.5);
    CPayloadRecord<8> other;
    // The payloads are 8 and 16 bytes, so nothing is copied, not even the tag or the bytes that
    // would fit. No error is reported.
    other.CopyFrom(source);
    EXPECT_EQ(other.GetTag(), 0);
    EXPECT_EQ(other.GetData()[3], 0);
    CTestRecord target;
    target.CopyFrom(source);
    EXPECT_EQ(target.GetTag(), 7);
    EXPECT_EQ(target.GetData()[3], 0x5A);
    // Index and key stay with the target. They belong to its place in a ring, and copying them
    // would break the link between slot and index.
    EXPECT_EQ(target.GetAbsIndex(), 0);
    EXPECT_EQ(target.GetKey(), 0.0);
}

}  // namespace
