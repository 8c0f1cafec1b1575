// A ring whose records are made on use: nothing is made at Init, a record is made the first time the ring
// reaches it and reads as a fresh one, a reused record is the same record, only made records are reset and
// destroyed, and a ring on huge pages holds its records as one on small pages does.
#include "RingTestSupport.h"

#include "core/DataVectorBuffer.h"
#include "core/RecordArray.h"
#include "core/ZeroedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kSlots = 1000;

int Made()
{
    return CCountedRecord::made.load();
}

int Destroyed()
{
    return CCountedRecord::destroyed.load();
}

void ExpectFresh(const CDataVector* record, int index)
{
    ASSERT_NE(record, nullptr) << index;
    EXPECT_EQ(record->GetAbsIndex(), index);
    EXPECT_EQ(record->GetKey(), 0.0);
    EXPECT_EQ(record->GetTag(), 0);
    ASSERT_EQ(record->GetSize(), CCountedRecord::kBytes);
    int nonZero = 0;
    for (int offset = 0; offset < record->GetSize(); ++offset)
        nonZero += record->GetData()[offset] != 0 ? 1 : 0;
    EXPECT_EQ(nonZero, 0) << index;
}

class RecordsMadeOnUse : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCountedRecord::Clear();
        ASSERT_TRUE(ring.Init(CRecordArray::MadeOnUse<CCountedRecord>(kSlots), true, nullptr));
    }

    // Fills the record reserved for the next index with a mark of that index and commits it.
    CDataVector* Produce()
    {
        const int index = ring.Reserve();
        CDataVector* record = ring.Get(index);
        record->GetData()[0] = static_cast<uint8_t>(index % 250 + 1);
        record->SetKey(index);
        record->SetTag(index);
        ring.Commit(index);
        return record;
    }

    CDataVectorBuffer ring;
};

TEST_F(RecordsMadeOnUse, ARecordIsMadeWhenFirstReachedAndReadsFresh)
{
    EXPECT_EQ(Made(), 0);
    const int index = ring.Reserve();
    EXPECT_EQ(Made(), 1);
    CDataVector* record = ring.Get(index);
    ExpectFresh(record, 0);
    EXPECT_EQ(ring.Get(index), record);
    ring.Commit(index);
    for (int i = 1; i < 10; ++i)
        Produce();
    EXPECT_EQ(Made(), 10);

    // A restart holds a whole window of indices whose records the ring never reached; Get makes them fresh.
    ASSERT_TRUE(ring.Restart(5 * kSlots + 500));
    EXPECT_EQ(Made(), 11);
    ExpectFresh(ring.Get(5 * kSlots + 200), 0);
    EXPECT_EQ(Made(), 12);
    // A record reached before keeps what it holds, as the ring never clears a record it hands out again.
    EXPECT_EQ(ring.Get(5 * kSlots + 3)->GetData()[0], 4);
    EXPECT_EQ(Made(), 12);
}

TEST_F(RecordsMadeOnUse, AWrappedRingReusesItsRecordsAsTheyWere)
{
    std::vector<CDataVector*> first;
    for (int i = 0; i < kSlots; ++i)
        first.push_back(Produce());
    const int index = ring.Reserve();
    ASSERT_EQ(index, kSlots);
    EXPECT_EQ(ring.Get(index), first[0]);
    EXPECT_EQ(ring.Get(index)->GetData()[0], 1);  // the producer overwrites what it needs, as always
    EXPECT_EQ(ring.Get(index)->GetAbsIndex(), kSlots);
    EXPECT_EQ(Made(), kSlots);
}

TEST_F(RecordsMadeOnUse, ResetAndFindByKeyMakeNoRecordThatIsNotTheAnswer)
{
    Produce();
    Produce();
    ring.Reset();
    EXPECT_EQ(Made(), 2);
    ring.Append();
    ExpectFresh(ring.Get(0), 0);
    Produce();
    // A key that no record holds: the walk passes every slot and makes none of those never reached.
    EXPECT_EQ(ring.FindByKey(9.0), ring.Get(1));
    EXPECT_EQ(Made(), 2);
    // A record never reached reads as a fresh one, key 0.0: once the made records are passed it is the
    // answer, made now.
    ring.Get(0)->SetKey(5.0);
    const CDataObject* fresh = ring.FindByKey(0.0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetAbsIndex(), 0);
    EXPECT_EQ(Made(), 3);
    EXPECT_EQ(fresh, ring.FindByKey(0.0));
}

TEST_F(RecordsMadeOnUse, ResetClearsTheRecordsMadeOutOfOrderAndMakesNone)
{
    Produce();
    Produce();
    // A restart far up the indices makes a record high in the ring, and a Get below it one in between.
    ASSERT_TRUE(ring.Restart(3 * kSlots + 900));
    ring.Get(3 * kSlots + 900)->GetData()[0] = 9;
    ring.Get(3 * kSlots + 400)->GetData()[0] = 7;
    ASSERT_EQ(Made(), 4);
    ring.Reset();
    EXPECT_EQ(Made(), 4);
    ring.Append();
    ASSERT_TRUE(ring.Restart(900));
    EXPECT_EQ(ring.Get(900)->GetData()[0], 0);
    EXPECT_EQ(ring.Get(400)->GetData()[0], 0);
    EXPECT_EQ(ring.Get(1)->GetData()[0], 0);
    EXPECT_EQ(Made(), 4);
}

TEST(RecordArrayMadeOnUse, VisitsExactlyTheRecordsItMadeInSlotOrder)
{
    CCountedRecord::Clear();
    CRecordArray records = CRecordArray::MadeOnUse<CCountedRecord>(100000);
    const auto visited = [](const CRecordArray& array) {
        std::vector<const CDataObject*> seen;
        array.ForEachMade([&seen](CDataObject* record) { seen.push_back(record); });
        return seen;
    };
    EXPECT_TRUE(visited(records).empty());
    CDataObject* middle = records.At(500);
    CDataObject* last = records.At(99999);
    CDataObject* low = records.At(20);
    const std::vector<const CDataObject*> expected{low, middle, last};
    EXPECT_EQ(visited(records), expected);
    CRecordArray moved = std::move(records);
    EXPECT_EQ(visited(moved), expected);
    EXPECT_TRUE(visited(records).empty());
}

TEST(RecordArrayMadeOnUse, HugePagesHoldRecordsAsSmallPagesDo)
{
    constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
    constexpr int kRecords = 3 * static_cast<int>(kHugePageBytes / sizeof(CCountedRecord));
    CCountedRecord::Clear();
    {
        CDataVectorBuffer hugeRing;
        ASSERT_TRUE(hugeRing.Init(CRecordArray::MadeOnUse<CCountedRecord>(kRecords, PageSize::Huge), true, nullptr));
        for (int i = 0; i < kRecords + 2; ++i) {
            const int index = hugeRing.Reserve();
            CDataVector* record = hugeRing.Get(index);
            if (i < kRecords)
                ExpectFresh(record, index);
            record->GetData()[CCountedRecord::kBytes - 1] = 1;
            hugeRing.Commit(index);
        }
        // Every 2 MB of the ring can be one huge page only when the ring starts on a huge-page boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(hugeRing.Get(kRecords)) % kHugePageBytes, 0u);
        EXPECT_EQ(Made(), kRecords);
    }
    EXPECT_EQ(Destroyed(), kRecords);
}

TEST(ZeroedPages, ABlockOfHugePagesIsAlignedZeroAndWholeForAnySize)
{
    constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
    for (const std::size_t bytes : {kHugePageBytes, 3 * kHugePageBytes + 4096 + 17, std::size_t{100000}}) {
        uint8_t* block = static_cast<uint8_t*>(AllocateZeroedPages(bytes, PageSize::Huge));
        if (bytes >= kHugePageBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePageBytes, 0u) << bytes;
        }
        EXPECT_EQ(block[0], 0) << bytes;
        EXPECT_EQ(block[bytes / 2], 0) << bytes;
        EXPECT_EQ(block[bytes - 1], 0) << bytes;
        block[0] = 1;
        block[bytes - 1] = 1;
        FreeZeroedPages(block, bytes);
    }
}

// Whether any page of the range is mapped: msync answers ENOMEM for a range with unmapped pages.
bool AllMapped(const uint8_t* begin, std::size_t bytes)
{
    return ::msync(const_cast<uint8_t*>(begin), bytes, MS_ASYNC) == 0;
}

// A block of huge pages whose size is no whole number of pages (a ring of 400 records of 92,848 bytes) keeps
// mapped only its own pages, and gives all of them back: nothing of the room mapped to align it stays.
TEST(ZeroedPages, ABlockOfHugePagesLeavesNothingMappedAroundItOrAfterIt)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = 400 * std::size_t{92848};
    const std::size_t wholePages = (bytes + page - 1) / page * page;
    uint8_t* block = static_cast<uint8_t*>(AllocateZeroedPages(bytes, PageSize::Huge));
    EXPECT_TRUE(AllMapped(block, wholePages));
    EXPECT_FALSE(AllMapped(block + wholePages, page)) << "the page after the block stays mapped";
    FreeZeroedPages(block, bytes);
    EXPECT_FALSE(AllMapped(block, page));
    EXPECT_FALSE(AllMapped(block + wholePages - page, page)) << "the block's last page stays mapped";
}

TEST(RecordArrayMadeOnUse, DestroysOnlyTheRecordsItMade)
{
    CCountedRecord::Clear();
    {
        CRecordArray records = CRecordArray::MadeOnUse<CCountedRecord>(100000);
        EXPECT_EQ(records.IfMade(7), nullptr);
        CDataObject* record = records.At(7);
        EXPECT_EQ(records.At(7), record);
        EXPECT_EQ(records.IfMade(7), record);
        records.At(99999);
        CRecordArray moved = std::move(records);
        EXPECT_EQ(moved.IfMade(99999), moved.At(99999));
        EXPECT_EQ(Destroyed(), 0);
    }
    EXPECT_EQ(Made(), 2);
    EXPECT_EQ(Destroyed(), 2);
}

}  // namespace
