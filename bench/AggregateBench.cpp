// Aggregation cost of one distance step: a camera profile (1536 16-bit points) averaged over the 22 camera
// records a step can hold, and a card channel averaged over the 51 card samples a step aggregates at most,
// beside a plain pass over the same profile bytes.
#include "processing/CreateAggregate.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "model/AggregationKind.h"
#include "model/RawDataHandler.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kProfilePoints = 1536;
constexpr int kRecordBytes = 3084;

class ProfileRecord : public CDataVector {
public:
    ProfileRecord() { SetPayload(m_payload, kRecordBytes); }

private:
    uint8_t m_payload[kRecordBytes] = {};
};

// A ring of records whose field of count elements lies at byte 0, filled with varying values.
struct Bench {
    Bench(int32_t rawType, int count, int records)
    {
        RawDataLayoutItem item;
        item.symbol = "field";
        item.rawDataType = rawType;
        item.rawSize = static_cast<uint32_t>(DataTypeInfo::RawElementSize(rawType) * count);
        handler.InitLayout(item);
        layout.Init(1, kRecordBytes);
        layout.Add(&handler);
        ring.Init(new ProfileRecord[records], records, true, &layout);
        for (int r = 0; r < records; ++r) {
            const int index = ring.Append();
            uint8_t* data = ring.Get(index)->GetData();
            for (int byte = 0; byte < static_cast<int>(item.rawSize); ++byte)
                data[byte] = static_cast<uint8_t>((byte * 7 + r * 13) % 251);
        }
    }
    CRawDataHandler handler;
    CDataVectorInfo layout;
    CDataVectorBuffer ring;
    ProfileRecord target;
};

void BM_VnxProfileOf22Records(benchmark::State& state)
{
    Bench bench(RAW_INT16, kProfilePoints, 22);
    auto aggregate = CreateAggregate(AGGREGATION_VNX, RAW_INT16);
    for (auto _ : state) {
        aggregate->AggregateRaw(bench.ring, bench.handler, 0, 21, bench.target, bench.handler);
        benchmark::DoNotOptimize(bench.target.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kProfilePoints * 22);
}
BENCHMARK(BM_VnxProfileOf22Records);

void BM_AvgCardChannelOf51Samples(benchmark::State& state)
{
    Bench bench(RAW_UINT16, 1, 51);
    auto aggregate = CreateAggregate(AGGREGATION_AVG, RAW_UINT16);
    for (auto _ : state) {
        aggregate->AggregateRaw(bench.ring, bench.handler, 0, 50, bench.target, bench.handler);
        benchmark::DoNotOptimize(bench.target.GetData());
    }
    state.SetItemsProcessed(state.iterations() * 51);
}
BENCHMARK(BM_AvgCardChannelOf51Samples);

// The floor: summing the same 22 profiles point by point straight from memory.
void BM_PlainProfileSumOf22Records(benchmark::State& state)
{
    Bench bench(RAW_INT16, kProfilePoints, 22);
    for (auto _ : state) {
        for (int point = 0; point < kProfilePoints; ++point) {
            int32_t sum = 0;
            for (int r = 0; r < 22; ++r) {
                int16_t sample;
                std::memcpy(&sample, bench.ring.Get(r)->GetData() + point * 2, 2);
                sum += sample;
            }
            const int16_t mean = static_cast<int16_t>(sum / 22);
            std::memcpy(bench.target.GetData() + point * 2, &mean, 2);
        }
        benchmark::DoNotOptimize(bench.target.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kProfilePoints * 22);
}
BENCHMARK(BM_PlainProfileSumOf22Records);

}  // namespace

BENCHMARK_MAIN();
