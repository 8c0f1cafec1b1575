/*
 * Runs the aggregates that reduce a range of ring records to one output value. A test appends
 * samples to a ring, has the factory make an aggregate for a kind and raw type, and runs it over
 * record indices first to last, both included. The result is then read from the output record.
 * Source and target fields lie at different offsets, so mixing up the two handlers shows. The
 * encoder test keeps one aggregate over several calls, because its position carries over from step
 * to step.
 */
#include "ChainFixture.h"

#include "processing/CreateAggregate.h"

#include "core/DataTypeInfo.h"
#include "model/AggregationKind.h"
#include "model/RawDataHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using chaintest::MessageOf;
using chaintest::TestRecord;

namespace {

// A ring of device records whose one field (count elements of a raw type) lies at byte 0, and an output
// record whose field of the same type lies at byte 32.
class AggregateFixture {
public:
    AggregateFixture(int32_t rawType, int count = 1, int ringSize = 600)
    {
        // The order matters: source needs its item before the layout takes it in, and the layout
        // must be complete before the ring is set up with it.
        source.InitLayout(Item(0, rawType, count));
        target.InitLayout(Item(32, rawType, count));
        m_layout.Init(1, TestRecord::kPayloadBytes);
        m_layout.Add(&source);
        ring.Init(new TestRecord[ringSize], ringSize, true, &m_layout);
    }

    // Appends one record whose elements hold the values.
    template <typename T>
    void Append(std::vector<T> values)
    {
        // Append hands out running record numbers that go on past the ring size: the sixth record
        // in a ring of 4 has index 5. The values must fit into the payload, as the copy is not
        // bounded here.
        const int index = ring.Append();
        std::memcpy(ring.Get(index)->GetDataAt(0), values.data(), values.size() * sizeof(T));
    }

    // T must be as wide as the raw element, since the offset is counted in sizeof(T): element 2 of
    // an int16_t field is read at 32 + 2 * 2 = 36.
    template <typename T>
    T Result(int element = 0) const
    {
        T value;
        std::memcpy(&value, output.GetDataAt(32 + element * static_cast<int>(sizeof(T))), sizeof(T));
        return value;
    }

    // Makes a new aggregate on each call, so no state passes from one run to the next. The kind
    // and type must be a pair the factory serves, because the pointer is used without a check.
    std::unique_ptr<CAggregateBase> Run(int32_t kind, int32_t rawType, int first, int last)
    {
        auto aggregate = CreateAggregate(kind, rawType);
        aggregate->AggregateRaw(ring, source, first, last, output, target);
        return aggregate;
    }

    CRawDataHandler source;
    CRawDataHandler target;
    CDataVectorBuffer ring;
    TestRecord output;

private:
    static RawDataLayoutItem Item(int32_t offset, int32_t rawType, int count)
    {
        RawDataLayoutItem item;
        item.rawOffset = offset;
        item.rawSize = static_cast<uint32_t>(DataTypeInfo::RawElementSize(rawType) * count);
        item.rawDataType = rawType;
        item.valueOffset = offset;
        item.symbol = "field";
        return item;
    }
    // A member rather than a local of the constructor, because the ring is handed its address.
    CDataVectorInfo m_layout;
};

}  // namespace

TEST(AggregateTest, ReducesTheSamplesOfAStepByKind)
{
    struct Row {
        const char* legend;
        int32_t kind;
        std::vector<int16_t> samples;
        int16_t expected;
    };
    // The samples are picked so that a wrong start value or divisor shows. A maximum started at 0
    // would give 0 for {-5, -3, -7}, and an AND started at 0 could only give 0. The average of
    // {-1, -2, -4} is -7 / 3, cut to -2 where rounding down would give -3. For vnx, (10 + 20) / 2
    // = 15, while counting the zeros as well would give 30 / 4 = 7.
    const Row rows[] = {
        {"avg truncates toward zero", AGGREGATION_AVG, {-1, -2, -4}, -2},
        {"min starts at the first sample", AGGREGATION_MIN, {5, -3, 7}, -3},
        {"max starts at the first sample", AGGREGATION_MAX, {-5, -3, -7}, -3},
        {"a range of one sample", AGGREGATION_MIN, {42}, 42},
        {"tqs: smallest positive", AGGREGATION_TQS, {0, -3, 7, 5}, 5},
        {"tqs: only zeros", AGGREGATION_TQS, {0, 0}, 0},
        {"vnx: mean of the positive samples", AGGREGATION_VNX, {0, 10, 0, 20}, 15},
        {"vnx: nothing positive", AGGREGATION_VNX, {0, -4}, 0},
        {"or", AGGREGATION_OR, {0x01, 0x02}, 0x03},
        {"and", AGGREGATION_AND, {0x0F, 0x0E}, 0x0E},
    };
    for (const Row& row : rows) {
        // A fresh fixture for each row makes the record numbers start at 0, so the last index is
        // the sample count less one.
        AggregateFixture fixture(RAW_INT16);
        for (int16_t sample : row.samples)
            fixture.Append<int16_t>({sample});
        fixture.Run(row.kind, RAW_INT16, 0, static_cast<int>(row.samples.size()) - 1);
        EXPECT_EQ(row.expected, fixture.Result<int16_t>()) << row.legend;
    }

    AggregateFixture unsignedAvg(RAW_UINT16);
    for (uint16_t sample : {1, 2, 4})
        unsignedAvg.Append<uint16_t>({sample});
    unsignedAvg.Run(AGGREGATION_AVG, RAW_UINT16, 0, 2);
    EXPECT_EQ(2, unsignedAvg.Result<uint16_t>()) << "7 / 3 truncated";
}

TEST(AggregateTest, AveragesEveryElementAndSumsInTheAccumulatorWidth)
{
    AggregateFixture profile(RAW_INT16, 3);
    profile.Append<int16_t>({10, 0, -6});
    profile.Append<int16_t>({20, 0, -3});
    profile.Run(AGGREGATION_AVG, RAW_INT16, 0, 1);
    // Each element is averaged by itself over the two records: (10 + 20) / 2 = 15 here, and (-6 -
    // 3) / 2 = -4.5, cut to -4, for the third.
    EXPECT_EQ(15, profile.Result<int16_t>(0));
    EXPECT_EQ(0, profile.Result<int16_t>(1));
    EXPECT_EQ(-4, profile.Result<int16_t>(2));

    // 258 samples of 255 sum to 65790, which wraps in 16 bits to 254; 254 / 258 = 0.
    AggregateFixture bytes(RAW_UINT8);
    for (int i = 0; i < 258; ++i)
        bytes.Append<uint8_t>({255});
    bytes.Run(AGGREGATION_AVG, RAW_UINT8, 0, 257);
    EXPECT_EQ(0, bytes.Result<uint8_t>());
    // 257 * 255 = 65535 is the largest value 16 bits hold, so this is the longest run of 255s that
    // still averages correctly.
    bytes.Run(AGGREGATION_AVG, RAW_UINT8, 0, 256);
    EXPECT_EQ(255, bytes.Result<uint8_t>()) << "257 samples still fit";
}

TEST(AggregateTest, AnEmptyRangeStoresZero)
{
    for (int32_t kind : {AGGREGATION_MIN, AGGREGATION_MAX, AGGREGATION_AVG, AGGREGATION_OR, AGGREGATION_AND,
                         AGGREGATION_TQS, AGGREGATION_VNX}) {
        AggregateFixture fixture(RAW_INT16);
        fixture.Append<int16_t>({7});
        // The fill proves that the zero is stored by the run and was not simply there before.
        std::memset(fixture.output.GetDataAt(32), 0xAB, 2);
        // First above last makes the range empty. Record 0 exists and holds 7, so a run that read
        // it anyway would not give 0.
        fixture.Run(kind, RAW_INT16, 1, 0);
        EXPECT_EQ(0, fixture.Result<int16_t>()) << AggregationToText(kind);
    }
}

TEST(AggregateTest, CopyAndLastTakeTheNewestRecordOnly)
{
    for (int32_t kind : {AGGREGATION_COPY, AGGREGATION_LAST}) {
        AggregateFixture fixture(RAW_BLOCK, 6);
        fixture.Append<char>({'a', 'b', 'c', 'd', 'e', 'f'});
        fixture.Append<char>({'u', 'v', 'w', 'x', 'y', 'z'});
        fixture.Run(kind, RAW_BLOCK, 5, 1);  // first above last: the record of last is still copied
        EXPECT_EQ(0, std::memcmp(fixture.output.GetDataAt(32), "uvwxyz", 6)) << AggregationToText(kind);
        // Only records 0 and 1 were appended, so record 7 cannot be fetched. As in the message for
        // the overwritten record further down, the middle number is the index that is not
        // available.
        EXPECT_EQ("(5 - 7 - 7) - invalid data handler!",
                  MessageOf([&] { fixture.Run(kind, RAW_BLOCK, 5, 7); }));
    }

    AggregateFixture differentSizes(RAW_UINT8, 4);
    // Shrinks the target field to 2 bytes while the source keeps 4. A copy cut to the smaller size
    // would leave 1 and 2 there, which read as 513 on a little-endian machine, not 0.
    differentSizes.target.InitLayout([] {
        RawDataLayoutItem item;
        item.rawOffset = 32;
        item.rawSize = 2;
        item.rawDataType = RAW_UINT8;
        return item;
    }());
    differentSizes.Append<uint8_t>({1, 2, 3, 4});
    differentSizes.Run(AGGREGATION_COPY, RAW_UINT8, 0, 0);
    EXPECT_EQ(0, differentSizes.Result<uint16_t>()) << "sizes differ: nothing written";
}

TEST(AggregateTest, RecordsTheRingNoLongerHoldsAreRefused)
{
    AggregateFixture fixture(RAW_UINT16, 1, 4);
    for (uint16_t sample : {1, 2, 3, 4, 5, 6})
        fixture.Append<uint16_t>({sample});  // the ring of 4 holds 2 .. 5
    // Record 1 was overwritten, though 2 and 3 are still held: one lost record is enough to refuse
    // the whole range instead of reducing what is left.
    EXPECT_EQ("(1 - 1 - 3)[0] - invalid data handler!",
              MessageOf([&] { fixture.Run(AGGREGATION_MAX, RAW_UINT16, 1, 3); }));
    EXPECT_EQ("", MessageOf([&] { fixture.Run(AGGREGATION_MAX, RAW_UINT16, 2, 5); }));
    // Record n holds n + 1 here, so the maximum over 2 to 5 is 6, from the newest record.
    EXPECT_EQ(6, fixture.Result<uint16_t>());
}

TEST(AggregateTest, EncoderCounterUnwrapsAcrossSteps)
{
    AggregateFixture fixture(RAW_UINT64);
    fixture.Append<uint64_t>({65530});
    fixture.Append<uint64_t>({65535});
    fixture.Append<uint64_t>({4});  // wrapped: 10 counts on
    // Made directly and not through Run, which would start a new aggregate for each step and lose
    // the position.
    auto irc = CreateAggregate(AGGREGATION_IRC, RAW_UINT64);
    irc->AggregateRaw(fixture.ring, fixture.source, 0, 0, fixture.output, fixture.target);
    EXPECT_EQ(0, fixture.Result<int64_t>()) << "the first reading is the starting point";
    irc->AggregateRaw(fixture.ring, fixture.source, 1, 2, fixture.output, fixture.target);
    // The counter wraps at 65536 although the field is 64 bits wide: 65530 to 65535 is 5 counts,
    // and 65535 to 4 is another 5, as 65536 + 4 - 65535 = 5.
    EXPECT_EQ(10, fixture.Result<int64_t>());
    irc->AggregateRaw(fixture.ring, fixture.source, 3, 2, fixture.output, fixture.target);
    EXPECT_EQ(10, fixture.Result<int64_t>()) << "a step without samples keeps the position";

    // Argument 0 selects the reversed direction. The position starts again from zero, so reading
    // 65530 is a new starting point, and 4 after it gives 10 counts, taken as -10.
    irc->SetDirection(0);
    irc->AggregateRaw(fixture.ring, fixture.source, 0, 0, fixture.output, fixture.target);
    irc->AggregateRaw(fixture.ring, fixture.source, 2, 2, fixture.output, fixture.target);
    EXPECT_EQ(-10, fixture.Result<int64_t>()) << "direction -1 restarts the counter";

    // Reset forgets the last reading but keeps the position, unlike the change of direction above.
    // Reading 65535 differs from the 4 before it, yet the result stays at -10.
    irc->Reset();
    irc->AggregateRaw(fixture.ring, fixture.source, 1, 1, fixture.output, fixture.target);
    EXPECT_EQ(-10, fixture.Result<int64_t>()) << "after a resume the next reading adds no step";
}

TEST(AggregateTest, FactoryServesTheKindsAndTypesOfItsTable)
{
    // A pair that is not served gives a null pointer, whether the kind is unknown, such as 42, or
    // the type does not suit it. Copy and last also take types without numeric elements, which the
    // average and the minimum refuse.
    const struct {
        int32_t kind;
        int32_t type;
        bool served;
    } rows[] = {
        {AGGREGATION_OR, RAW_UINT32, false},  {AGGREGATION_AND, RAW_INT16, true},
        {AGGREGATION_IRC, RAW_UINT16, false}, {AGGREGATION_IRC, RAW_INT64, true},
        {AGGREGATION_COPY, RAW_BLOCK, true},  {AGGREGATION_LAST, RAW_NONE, true},
        {AGGREGATION_AVG, RAW_BLOCK, false},  {AGGREGATION_VNX, RAW_INT64, true},
        {AGGREGATION_MIN, RAW_NONE, false},   {42, RAW_UINT8, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.served, CreateAggregate(row.kind, row.type) != nullptr)
            << AggregationToText(row.kind) << " " << DataTypeInfo::RawTypeToText(row.type);
}
