// One producer and two readers on one ring, as a device thread and its consumers use it: readers take no
// lock and must only ever see complete records under the index they were committed with. The producer
// never laps a reader (the rings are sized so in the core); here it waits for the slower reader instead.
#include "RingTestSupport.h"

#include "core/DataVectorBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

constexpr int kSlots = 8;
constexpr int kRecords = 20000;
constexpr int kPayloadBytes = 64;
using CRecord = CPayloadRecord<kPayloadBytes>;

uint8_t PatternByte(int index, int offset)
{
    return static_cast<uint8_t>(index * 31 + offset);
}

struct Reader {
    std::atomic<int> handled{-1};
    int faults = 0;
    int seen = 0;
};

void Read(const CDataVectorBuffer& ring, Reader& reader)
{
    int next = 0;
    while (next < kRecords) {
        const int last = ring.GetLast();
        for (; next <= last; ++next) {
            const CDataVector* record = ring.Get(next);
            bool complete = record != nullptr && record->GetAbsIndex() == next && record->GetSize() == kPayloadBytes;
            for (int offset = 0; complete && offset < kPayloadBytes; ++offset)
                complete = record->GetData()[offset] == PatternByte(next, offset);
            if (!complete)
                ++reader.faults;
            ++reader.seen;
            reader.handled.store(next, std::memory_order_release);
        }
        std::this_thread::yield();
    }
}

TEST(RingThreads, ProducerAndTwoReadersSeeEveryRecordWhole)
{
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(new CRecord[kSlots], kSlots, true, nullptr));
    Reader first;
    Reader second;
    std::thread readerA(Read, std::cref(ring), std::ref(first));
    std::thread readerB(Read, std::cref(ring), std::ref(second));

    std::thread producer([&] {
        for (int index = 0; index < kRecords; ++index) {
            // Reserving index gives up index - kSlots: wait until both readers are past it.
            while (std::min(first.handled.load(std::memory_order_acquire),
                            second.handled.load(std::memory_order_acquire)) < index - kSlots)
                std::this_thread::yield();
            const int reserved = ring.Reserve();
            ASSERT_EQ(reserved, index);
            CDataVector* record = ring.Get(reserved);
            ASSERT_NE(record, nullptr);
            for (int offset = 0; offset < kPayloadBytes; ++offset)
                record->GetData()[offset] = PatternByte(index, offset);
            ASSERT_EQ(ring.Commit(reserved), index);
        }
    });

    producer.join();
    readerA.join();
    readerB.join();
    EXPECT_EQ(first.seen, kRecords);
    EXPECT_EQ(second.seen, kRecords);
    EXPECT_EQ(first.faults, 0);
    EXPECT_EQ(second.faults, 0);
    EXPECT_EQ(ring.GetFirst(), kRecords - kSlots);
    EXPECT_EQ(ring.GetLast(), kRecords - 1);
}

}  // namespace
