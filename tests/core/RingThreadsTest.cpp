// One producer and readers on one ring, as a device thread and its consumers use it: readers must only ever
// see complete records under the index they were committed with. A reader that takes no hold is never
// lapped (here the producer waits for it); one that holds each record it reads may be.
// The written ranges beside a ring are read whole while they are extended.
#include "RingTestSupport.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kSlots = 8;
constexpr int kRecords = 20000;
constexpr int kPayloadBytes = 64;
using CRecord = CPayloadRecord<kPayloadBytes>;

uint8_t PatternByte(int index, int offset)
{
    return static_cast<uint8_t>(index * 31 + offset);
}

// Reserves, fills with the pattern of its index and commits the record of the next index, without waiting for
// any reader.
void ProduceOnePatterned(CDataVectorBuffer& ring, int index)
{
    const int reserved = ring.Reserve();
    ASSERT_EQ(reserved, index);
    CDataVector* record = ring.Get(reserved);
    for (int offset = 0; offset < kPayloadBytes; ++offset)
        record->GetData()[offset] = PatternByte(index, offset);
    ASSERT_EQ(ring.Commit(reserved), index);
}

// The same for kRecords records.
void ProducePatterned(CDataVectorBuffer& ring)
{
    for (int index = 0; index < kRecords; ++index)
        ProduceOnePatterned(ring, index);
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

void ProduceForTwoReaders(CRecordArray records)
{
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(std::move(records), true, nullptr));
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

TEST(RingThreads, ProducerAndTwoReadersSeeEveryRecordWhole)
{
    ProduceForTwoReaders(CRecordArray::Adopt(new CRecord[kSlots], kSlots));
}

// The producer makes each record as it first reserves it; the readers must see it made.
TEST(RingThreads, ProducerAndTwoReadersSeeEveryRecordWholeWhenRecordsAreMadeOnUse)
{
    ProduceForTwoReaders(CRecordArray::MadeOnUse<CRecord>(kSlots));
}

// A reader that cannot keep up reads the oldest records while the producer laps the ring without waiting
// for it, as a GUI reads the step ring of a running measurement: while it holds a record, the record keeps
// its slot, so it is read whole under its own index or not at all.
TEST(RingThreads, AHeldRecordIsReadWholeWhileTheProducerLapsTheRing)
{
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(CRecordArray::Adopt(new CRecord[kSlots], kSlots), true, nullptr));
    std::atomic<bool> producing{true};
    int torn = 0;
    std::atomic<int> read{0};
    std::thread reader([&] {
        while (producing.load(std::memory_order_acquire)) {
            const int oldest = ring.GetFirst();
            if (oldest < 0 || oldest > ring.GetLast())
                continue;
            const CDataObjectBuffer::CHeldRecord held(ring, oldest);
            const auto* record = static_cast<const CDataVector*>(held.Get());
            if (record == nullptr)
                continue;  // given up before it was held
            bool whole = record->GetAbsIndex() == oldest;
            for (int offset = 0; whole && offset < kPayloadBytes; ++offset)
                whole = record->GetData()[offset] == PatternByte(oldest, offset);
            torn += whole ? 0 : 1;
            ++read;
        }
    });
    // The producer goes on lapping the ring until the reader has read under it: on a loaded machine the reader's
    // thread may start only after kRecords records were made.
    constexpr int kLeastReads = 100;
    constexpr int kMostRecords = 50000000;
    for (int index = 0; index < kMostRecords && (index < kRecords || read.load() < kLeastReads); ++index)
        ProduceOnePatterned(ring, index);
    producing.store(false, std::memory_order_release);
    reader.join();
    EXPECT_GE(read.load(), kLeastReads);
    EXPECT_EQ(torn, 0);
}

// Two readers that read the oldest records without pause, as two GUIs read the whole live ring, keep the
// producer out of no slot for longer than one record's reading: it laps the ring many times over.
TEST(RingThreads, ReadersReadingWithoutPauseNeverKeepTheProducerOut)
{
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(CRecordArray::Adopt(new CRecord[kSlots], kSlots), true, nullptr));
    std::atomic<bool> producing{true};
    std::atomic<int> torn{0};
    const auto readOldest = [&] {
        while (producing.load(std::memory_order_acquire)) {
            for (int index = std::max(ring.GetFirst(), 0); index <= ring.GetLast(); ++index) {
                const CDataObjectBuffer::CHeldRecord held(ring, index);
                const auto* record = static_cast<const CDataVector*>(held.Get());
                for (int offset = 0; record != nullptr && offset < kPayloadBytes; ++offset)
                    torn += record->GetData()[offset] == PatternByte(index, offset) ? 0 : 1;
            }
        }
    };
    std::thread first(readOldest);
    std::thread second(readOldest);
    ProducePatterned(ring);
    producing.store(false, std::memory_order_release);
    first.join();
    second.join();
    EXPECT_EQ(torn.load(), 0);
}

// A writer that waits for the reader of one record of its ring (a reservation that gives the record's slot
// to a newer index, a reset, a restart) holds up no other ring's producer: it waits outside the lock that
// every ring's reservations take. The other producer runs on a thread of its own, so that a writer that did
// wait under the lock shows as a producer that did not finish while the record was held, not as a hang.
struct WaitingWriter {
    const char* name;
    std::function<void(CDataVectorBuffer&)> write;
    // The ring once the record was let go and the writer finished.
    std::function<void(const CDataVectorBuffer&)> check;
};

void PrintTo(const WaitingWriter& writer, std::ostream* out)
{
    *out << writer.name;
}

class WriterWaitingForAReader : public ::testing::TestWithParam<WaitingWriter> {};

TEST_P(WriterWaitingForAReader, HoldsUpNoOtherRing)
{
    CDataVectorBuffer waiting;
    CDataVectorBuffer other;
    ASSERT_TRUE(waiting.Init(CRecordArray::Adopt(new CRecord[kSlots], kSlots), true, nullptr));
    ASSERT_TRUE(other.Init(CRecordArray::Adopt(new CRecord[kSlots], kSlots), true, nullptr));
    for (int index = 0; index < kSlots; ++index)
        ASSERT_EQ(waiting.Append(), index);
    std::atomic<bool> written{false};
    std::atomic<bool> otherDone{false};
    std::thread writer;
    std::thread otherProducer;
    bool otherDoneWhileHeld = false;
    {
        // Each writer waits for the reader of index 0.
        const CDataObjectBuffer::CHeldRecord held(waiting, 0);
        ASSERT_NE(held.Get(), nullptr);
        writer = std::thread([&] {
            GetParam().write(waiting);
            written = true;
        });
        otherProducer = std::thread([&] {
            for (int append = 0; append < 1000; ++append)
                EXPECT_EQ(other.Append(), append);
            otherDone = true;
        });
        // Ample for a thousand appends and for the writer to reach the slot on any machine; the writer cannot
        // finish before the record is let go.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(otherDone.load() && waiting.IsWriterAtSlotOf(0)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        otherDoneWhileHeld = otherDone.load();
        EXPECT_TRUE(waiting.IsWriterAtSlotOf(0)) << "the writer never came to wait for the record being read";
        EXPECT_FALSE(written.load()) << "the writer did not wait for the record being read";
        // The writer's clock runs from before it showed itself at the slot: all of this is counted as its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    writer.join();
    otherProducer.join();
    EXPECT_TRUE(otherDoneWhileHeld) << "the other ring's producer waited for the reader of this one";
    GetParam().check(waiting);
}

INSTANTIATE_TEST_SUITE_P(
    RingThreads, WriterWaitingForAReader,
    ::testing::Values(
        WaitingWriter{"Reserve", [](CDataVectorBuffer& ring) { EXPECT_EQ(ring.Reserve(), kSlots); },
                      [](const CDataVectorBuffer& ring) {
                          EXPECT_EQ(ring.GetFirst(), 1);
                          EXPECT_GE(ring.GetWriterWaitedUs(), 1000) << "the wait for the reader is counted";
                      }},
        WaitingWriter{"Reset", [](CDataVectorBuffer& ring) { ring.Reset(); },
                      [](const CDataVectorBuffer& ring) { EXPECT_EQ(ring.GetLast(), -1); }},
        WaitingWriter{"Restart", [](CDataVectorBuffer& ring) { EXPECT_TRUE(ring.Restart(kSlots)); },
                      [](const CDataVectorBuffer& ring) {
                          EXPECT_EQ(ring.GetFirst(), kSlots);
                          EXPECT_NE(ring.Get(kSlots), nullptr);
                          EXPECT_GE(ring.GetWriterWaitedUs(), 1000) << "the wait for the reader is counted";
                      }}),
    [](const ::testing::TestParamInfo<WaitingWriter>& info) { return std::string(info.param.name); });

// A committed record that its owner changes while readers read it (an event placed on the track after its
// commit) is read either before or after the change, never in between.
TEST(RingThreads, ARewrittenRecordIsReadBeforeOrAfterItsChangeWhole)
{
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(CRecordArray::Adopt(new CRecord[kSlots], kSlots), true, nullptr));
    ASSERT_EQ(ring.Append(), 0);
    std::atomic<bool> rewriting{true};
    int torn = 0;
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (rewriting.load(std::memory_order_acquire)) {
            const CDataObjectBuffer::CHeldRecord held(ring, 0);
            const auto* record = static_cast<const CDataVector*>(held.Get());
            ASSERT_NE(record, nullptr);
            const uint8_t version = record->GetData()[0];
            for (int offset = 1; offset < kPayloadBytes; ++offset)
                torn += record->GetData()[offset] == version ? 0 : 1;
            ++reads;
        }
    });
    // Rewritten until the reader has met many of the versions.
    for (int version = 0; version < kRecords || reads.load() < 1000; ++version) {
        const CDataObjectBuffer::CRewrittenRecord rewritten(ring, 0);
        auto* record = static_cast<CDataVector*>(rewritten.Get());
        ASSERT_NE(record, nullptr);
        std::memset(record->GetData(), version & 0xFF, kPayloadBytes);
    }
    rewriting.store(false, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(CDataObjectBuffer::CRewrittenRecord(ring, 1).Get(), nullptr) << "index 1 was never reserved";
}

// A reset frees what records own (an event's texts) while a reader may be reading one of them: it waits for
// that reader, and the reader sees the record whole or not at all.
TEST(RingThreads, AResetWaitsForTheReaderOfARecord)
{
    struct CTextRecord : CDataVector {
        std::string text;
        void Reset() override
        {
            CDataVector::Reset();
            text.clear();
            text.shrink_to_fit();
        }
    };
    constexpr int kTextSlots = 64;
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(CRecordArray::MadeOnUse<CTextRecord>(kTextSlots), true, nullptr));
    const auto textOf = [](int index) { return std::string(200, static_cast<char>('a' + index % 26)); };
    std::atomic<bool> resetting{true};
    int torn = 0;
    std::thread reader([&] {
        while (resetting.load(std::memory_order_acquire)) {
            const int index = ring.GetLast();
            const CDataObjectBuffer::CHeldRecord held(ring, index);
            if (const auto* record = static_cast<const CTextRecord*>(held.Get()))
                torn += record->text == textOf(index) ? 0 : 1;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        for (int event = 0; event < 4; ++event) {
            const int index = ring.Reserve();
            static_cast<CTextRecord*>(ring.Get(index))->text = textOf(index);
            ASSERT_EQ(ring.Commit(index), index);
        }
        ring.Reset();
    }
    resetting.store(false, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn, 0);
}

// After a restart the ring holds indices whose records were never reached: readers and the producer may
// reach one such record at the same moment, and it must be made once and seen whole by all of them.
TEST(RingThreads, ARecordReachedByManyThreadsAtOnceIsMadeOnce)
{
    constexpr int kWindowSlots = 512;
    constexpr int kReaders = 4;
    constexpr int kAppends = 100;
    CCountedRecord::Clear();
    {
        CDataVectorBuffer ring;
        ASSERT_TRUE(ring.Init(CRecordArray::MadeOnUse<CCountedRecord>(kWindowSlots), true, nullptr));
        const int top = 10 * kWindowSlots;
        ASSERT_TRUE(ring.Restart(top));
        std::vector<std::vector<const CDataVector*>> seen(kReaders + 1,
                                                          std::vector<const CDataVector*>(kWindowSlots, nullptr));
        std::vector<int> torn(kReaders, 0);
        std::vector<std::thread> readers;
        for (int reader = 0; reader < kReaders; ++reader) {
            readers.emplace_back([&, reader] {
                // Each reader walks the window from another slot, so that they meet on records being made.
                for (int step = 0; step < kWindowSlots; ++step) {
                    const int index = top - (step + reader * kWindowSlots / kReaders) % kWindowSlots;
                    const CDataVector* record = ring.Get(index);
                    if (record == nullptr)
                        continue;  // given up by the producer meanwhile
                    torn[static_cast<size_t>(reader)] += record->GetSize() == CCountedRecord::kBytes ? 0 : 1;
                    seen[static_cast<size_t>(reader)][static_cast<size_t>(index % kWindowSlots)] = record;
                }
            });
        }
        for (int append = 0; append < kAppends; ++append) {
            const int index = ring.Append();
            seen[kReaders][static_cast<size_t>(index % kWindowSlots)] = ring.Get(index);
        }
        for (std::thread& reader : readers)
            reader.join();

        // One record per slot, whoever reached it: as many made as slots reached.
        int reached = 0;
        for (int slot = 0; slot < kWindowSlots; ++slot) {
            const CDataVector* record = nullptr;
            for (const auto& found : seen) {
                const CDataVector* one = found[static_cast<size_t>(slot)];
                if (one != nullptr && record != nullptr) {
                    EXPECT_EQ(one, record) << "slot " << slot;
                }
                if (one != nullptr)
                    record = one;
            }
            reached += record != nullptr ? 1 : 0;
        }
        EXPECT_EQ(CCountedRecord::made.load(), reached);
        for (int reader = 0; reader < kReaders; ++reader)
            EXPECT_EQ(torn[static_cast<size_t>(reader)], 0);
    }
    EXPECT_EQ(CCountedRecord::destroyed.load(), CCountedRecord::made.load());
}

// The data thread extends a ring's written ranges while GUI connections read them: a reader sees each range
// as one update left it. The writer extends every handler by runs of kRunLength indices with a gap of
// kGap between runs, so that each run starts a new range: a range read half before and half after such a
// restart would start after it ends, or span a gap.
TEST(RingThreads, WrittenRangesReadWhileExtendedAreWhole)
{
    constexpr int kRunLength = 50;
    constexpr int kGap = 10;
    constexpr int kRuns = 400;
    CNamedHandler lnr{"lnr", "BRX01_IRC_000"};
    CNamedHandler lnl{"lnl", "BRX01_IRC_001"};
    CDataVectorInfo layout;
    layout.Init(2, 8);
    layout.Add(&lnr);
    layout.Add(&lnl);
    CDataVectorBufferState state;
    state.Init(&layout);

    std::atomic<bool> writing{true};
    int torn = 0;
    int reads = 0;
    std::thread reader([&] {
        while (writing.load(std::memory_order_acquire)) {
            for (int handler = 0; handler < layout.GetCount(); ++handler) {
                const S_ValidRange range = state.GetRange(handler);
                const bool none = range.from == -1 && range.to == -1;
                const bool whole = range.from >= 0 && range.from <= range.to &&
                                   range.from % (kRunLength + kGap) == 0 && range.to - range.from < kRunLength;
                torn += none || whole ? 0 : 1;
                ++reads;
            }
        }
    });
    for (int run = 0; run < kRuns; ++run) {
        const int start = run * (kRunLength + kGap);
        for (int index = start; index < start + kRunLength; ++index)
            state.ExtendAll(index);
    }
    writing.store(false, std::memory_order_release);
    reader.join();

    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const int lastStart = (kRuns - 1) * (kRunLength + kGap);
    EXPECT_EQ(state.GetRange(1).from, lastStart);
    EXPECT_EQ(state.GetRange(1).to, lastStart + kRunLength - 1);
}

}  // namespace
