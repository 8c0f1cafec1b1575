// The combined step record: its payload and the event index list kept at the payload's end.
#include "trolley/TVKDataVector.h"

#include "core/DataVectorBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(TVKDataVectorTest, PayloadLiesInsideTheRecord)
{
    auto record = std::make_unique<CTVKDataVector>();
    EXPECT_EQ(record->GetSize(), 92800);
    EXPECT_EQ(record->GetDataAt(6264), record->GetData() + 6264);
    EXPECT_EQ(record->GetIndexCapacity(), 10);
    EXPECT_EQ(record->GetIndexCount(), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(record->GetIndexList()), record->GetData() + 92800 - 48);
    EXPECT_EQ(record->GetIndexArray(), record->GetIndexList());
}

TEST(TVKDataVectorTest, EventIndexListHoldsTenEntries)
{
    auto record = std::make_unique<CTVKDataVector>();
    EXPECT_EQ(record->AddIndex(100), 0);
    for (int i = 1; i < 9; ++i)
        record->AddIndex(100 + i);
    EXPECT_EQ(record->AddIndex(109), 9);
    EXPECT_EQ(record->AddIndex(110), -1);
    EXPECT_EQ(record->GetIndexCount(), 10);
    EXPECT_EQ(record->GetIndex(9), 109);
    EXPECT_EQ(record->GetIndex(-1), 0);
    EXPECT_EQ(record->GetIndex(10), 0);
    record->SetIndex(3, 7);
    record->SetIndex(10, 7);
    EXPECT_EQ(record->GetIndex(3), 7);
    // The count sits right after the ten entries, and the newest event beyond the list after it, in the payload's
    // last bytes: a reset or a copy of the payload takes it with the list.
    int32_t count = 0;
    std::memcpy(&count, record->GetData() + 92800 - 8, sizeof count);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(record->GetLastBeyondList(), 0);
    record->SetLastBeyondList(123);
    int32_t beyond = 0;
    std::memcpy(&beyond, record->GetData() + 92800 - 4, sizeof beyond);
    EXPECT_EQ(beyond, 123);
    record->Reset();
    EXPECT_EQ(record->GetLastBeyondList(), 0);
}

TEST(TVKDataVectorTest, UnusedPositionsReadAsZeroAndCannotBeSet)
{
    auto record = std::make_unique<CTVKDataVector>();
    record->AddIndex(5);
    record->SetIndex(1, 9);
    EXPECT_EQ(record->GetIndex(1), 0);
    EXPECT_EQ(record->GetIndexCount(), 1);
}

TEST(TVKDataVectorTest, ResetClearsPayloadAndListButKeepsIndexKeyAndTag)
{
    auto record = std::make_unique<CTVKDataVector>();
    record->SetAbsIndex(42);
    record->SetKey(10.25);
    record->SetTag(2);
    record->GetData()[0] = 0x11;
    record->AddIndex(3);
    record->Reset();
    EXPECT_EQ(record->GetData()[0], 0);
    EXPECT_EQ(record->GetIndexCount(), 0);
    EXPECT_EQ(record->GetAbsIndex(), 42);
    EXPECT_EQ(record->GetKey(), 10.25);
    EXPECT_EQ(record->GetTag(), 2);
}

TEST(TVKDataVectorTest, CopyFromCarriesTheListWithThePayload)
{
    auto source = std::make_unique<CTVKDataVector>();
    auto target = std::make_unique<CTVKDataVector>();
    source->AddIndex(17);
    source->AddIndex(18);
    source->SetAbsIndex(5);
    target->SetAbsIndex(9);
    target->CopyFrom(*source);
    EXPECT_EQ(target->GetIndexCount(), 2);
    EXPECT_EQ(target->GetIndex(1), 18);
    EXPECT_EQ(target->GetAbsIndex(), 9);
}

TEST(TVKDataVectorTest, CorruptCountInACopiedPayloadNeverReachesPastTheList)
{
    auto record = std::make_unique<CTVKDataVector>();
    const int32_t bogus = 1000;
    std::memcpy(record->GetData() + 92800 - 8, &bogus, sizeof bogus);
    EXPECT_EQ(record->GetIndexCount(), 10);
    EXPECT_EQ(record->AddIndex(1), -1);
}

TEST(TVKDataVectorTest, RingOfStepRecords)
{
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(new CTVKDataVector[4], 4, true, nullptr));
    for (int i = 0; i < 6; ++i) {
        const int index = ring.Reserve();
        CDataVector* record = ring.Get(index);
        ASSERT_NE(record, nullptr);
        record->Reset();  // a reused slot still holds the list of the record it held before
        record->AddIndex(index);
        ring.Commit(index);
    }
    EXPECT_EQ(ring.Get(5)->GetIndex(0), 5);
    ring.Reset();  // every record's payload, list included, is cleared
    EXPECT_EQ(ring.Append(), 0);
    EXPECT_EQ(ring.Get(0)->GetIndexCount(), 0);
}

// The step ring makes its steps on fresh pages without clearing them: every step it hands out, the first
// and one after a written neighbour, reads as a zero payload with an empty event list.
TEST(TVKDataVectorTest, StepsMadeOnTheRingsFreshPagesReadAsZero)
{
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(CRecordArray::MadeOnUse<CTVKDataVector>(3), true, nullptr));
    for (int step = 0; step < 3; ++step) {
        const int index = ring.Reserve();
        CDataVector* record = ring.Get(index);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->GetSize(), CTVKDataVector::kPayloadBytes);
        int nonZero = 0;
        for (int offset = 0; offset < record->GetSize(); ++offset)
            nonZero += record->GetData()[offset] != 0 ? 1 : 0;
        EXPECT_EQ(nonZero, 0) << "step " << step;
        EXPECT_EQ(record->GetIndexCount(), 0) << "step " << step;
        std::memset(record->GetData(), 0xA5, static_cast<size_t>(record->GetSize()));
        ring.Commit(index);
    }
}

}  // namespace
