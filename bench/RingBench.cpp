// How much the ring's reserve-fill-commit protocol costs over copying the same bytes by hand. The producer
// fills each record with one memcpy from a prepared block; one reader thread follows GetLast as the data
// thread does and reads a word of every record. The baseline copies the same bytes into as many blocks of
// the same size, without ring or reader. Sizes: the card record (57 bytes, ring of 1024 as the card's) and
// the combined step record (92800 bytes, ring of 400 as the main buffer).
//
// The reader takes no part in flow control: it only reads a word and keeps far ahead of a producer that
// copies a whole record per step, so it is never lapped.
#include "core/DataVectorBuffer.h"
#include "trolley/TVKDataVector.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kCardRecordBytes = 57;
constexpr int kCardRingSlots = 1024;
constexpr int kStepRingSlots = 400;

// A record of the card's size with its payload inside the object, as the card record has it.
class CCardSizedRecord : public CDataVector {
public:
    CCardSizedRecord() { SetPayload(m_payload, kCardRecordBytes); }

private:
    uint8_t m_payload[kCardRecordBytes] = {};
};

// Follows the ring from its own last handled index to GetLast, as every consumer does.
class CFollowingReader {
public:
    explicit CFollowingReader(const CDataVectorBuffer& ring) : m_ring(ring), m_thread([this] { Follow(); }) {}

    ~CFollowingReader()
    {
        m_done.store(true);
        m_thread.join();
    }

private:
    void Follow()
    {
        int next = 0;
        uint64_t sum = 0;
        while (!m_done.load(std::memory_order_relaxed)) {
            const int last = m_ring.GetLast();
            if (next < m_ring.GetFirst())
                next = m_ring.GetFirst();
            for (; next <= last; ++next) {
                const CDataVector* record = m_ring.Get(next);
                if (record != nullptr)
                    sum += record->GetData()[0];
            }
            std::this_thread::yield();
        }
        benchmark::DoNotOptimize(sum);
    }

    const CDataVectorBuffer& m_ring;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

template <typename TRecord>
void RingReserveFillCommit(benchmark::State& state, int slots, bool withReader = true)
{
    CDataVectorBuffer ring;
    ring.Init(new TRecord[static_cast<size_t>(slots)], slots, true, nullptr);
    const int bytes = ring.Get(ring.Append())->GetSize();
    ring.Reset();
    std::vector<uint8_t> source(static_cast<size_t>(bytes), 0x5A);
    std::unique_ptr<CFollowingReader> reader(withReader ? new CFollowingReader(ring) : nullptr);
    for (auto _ : state) {
        const int index = ring.Reserve();
        CDataVector* record = ring.Get(index);
        std::memcpy(record->GetData(), source.data(), static_cast<size_t>(bytes));
        ring.Commit(index);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

template <typename TRecord>
void PlainMemcpy(benchmark::State& state, int slots)
{
    // The same records as destinations, reached by hand in turn.
    std::unique_ptr<TRecord[]> records(new TRecord[static_cast<size_t>(slots)]);
    const int bytes = records[0].GetSize();
    std::vector<uint8_t> source(static_cast<size_t>(bytes), 0x5A);
    int slot = 0;
    for (auto _ : state) {
        std::memcpy(records[static_cast<size_t>(slot)].GetData(), source.data(), static_cast<size_t>(bytes));
        slot = slot + 1 == slots ? 0 : slot + 1;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_Ring57Bytes(benchmark::State& state)
{
    RingReserveFillCommit<CCardSizedRecord>(state, kCardRingSlots);
}

// The protocol's own cost, without a reader pulling the ring's indices to another core.
void BM_Ring57BytesNoReader(benchmark::State& state)
{
    RingReserveFillCommit<CCardSizedRecord>(state, kCardRingSlots, false);
}

void BM_Memcpy57Bytes(benchmark::State& state)
{
    PlainMemcpy<CCardSizedRecord>(state, kCardRingSlots);
}

void BM_Ring92800Bytes(benchmark::State& state)
{
    RingReserveFillCommit<CTVKDataVector>(state, kStepRingSlots);
}

void BM_Memcpy92800Bytes(benchmark::State& state)
{
    PlainMemcpy<CTVKDataVector>(state, kStepRingSlots);
}

}  // namespace

BENCHMARK(BM_Ring57Bytes)->UseRealTime();
BENCHMARK(BM_Ring57BytesNoReader)->UseRealTime();
BENCHMARK(BM_Memcpy57Bytes)->UseRealTime();
BENCHMARK(BM_Ring92800Bytes)->UseRealTime();
BENCHMARK(BM_Memcpy92800Bytes)->UseRealTime();

BENCHMARK_MAIN();
