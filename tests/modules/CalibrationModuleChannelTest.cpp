/*
 * Feeds raw readings through a CCalibrationModuleChannel and checks the window, the sum and the k
 * and q computed from them. ChannelBench wires a device, a channel, a signal and a buffer state
 * together; Make builds the accumulator on those objects, and Add puts a raw value into the
 * bench's one record and hands it over with its index. The accumulator works on the bench's signal
 * and state through pointers, so each test declares the bench first and lets it outlive the
 * accumulator.
 */
#include "processing/ChainFixture.h"

#include "modules/CalibrationModuleChannel.h"

#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"
#include "model/CalibrationTypeKQ.h"
#include "model/SignalDataHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using chaintest::TestRecord;

namespace {

// One card channel of the given raw type with its signal, and records that carry its raw reading at
// offset 0 (the signal's written range is entry 0 of a one-entry state).
class ChannelBench {
public:
    // The order matters: the channel is initialised with the devices, the signal with both
    // collections, the layout takes the signal's handler, and the state is built from the finished
    // layout.
    explicit ChannelBench(int32_t rawType)
    {
        devices.SetCapacity(1);
        channels.SetCapacity(1);
        device.Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        devices.Add(&device);
        channel.Init("BRX01", "ad", "KQ", 1, rawType, devices);
        auto kq = std::make_unique<CCalibrationTypeKQ>();
        kq->Init(1.0, 0.0);
        channel.SetCalibration(std::move(kq));
        channels.Add(&channel);
        signal.Init("BRX01", "ad", "", "ad1", "ad1", "ad1", "mm", 1, VALUE_FLOAT64, 2, 0, 0, true, &devices, &channels,
                    0);
        signal.InitDataHandler(0, DataTypeInfo::RawElementSize(rawType), 8, 8);
        layout.Init(1, TestRecord::kPayloadBytes);
        layout.Add(signal.GetDataHandler());
        state.Init(&layout);
    }

    // A windowLength of 0 means no window: readings are then only summed and counted. The 0 before
    // it is the state entry that the tests read back through GetFrom(0) and GetTo(0).
    std::unique_ptr<CCalibrationModuleChannel> Make(int windowLength)
    {
        return std::make_unique<CCalibrationModuleChannel>(&signal, signal.GetDataHandler(), &state, 0, windowLength);
    }

    // T settles only which bytes are written; how they are read is up to the channel's raw type.
    template <typename T>
    void Add(CCalibrationModuleChannel& accumulator, T raw, int index)
    {
        std::memcpy(record.GetDataAt(0), &raw, sizeof(T));
        accumulator.Add(record, index);
    }

    // The collections are given the addresses of the members below, so a bench must not be copied
    // or moved.
    CObjectCollection<CDevice> devices;
    CObjectCollection<CChannel> channels;
    CDevice device;
    CChannel channel;
    CSignal signal;
    CDataVectorInfo layout;
    CDataVectorBufferState state;
    TestRecord record;
};

}  // namespace

// With room for 3 readings the fourth pushes out the 10, and the sum follows: 100 - 10 = 90.
TEST(CalibrationModuleChannelTest, WindowKeepsTheNewestReadings)
{
    ChannelBench bench(RAW_UINT16);
    auto accumulator = bench.Make(3);
    int index = 0;
    for (uint16_t raw : {10, 20, 30, 40})
        bench.Add<uint16_t>(*accumulator, raw, index++);
    EXPECT_EQ((std::deque<int64_t>{20, 30, 40}), accumulator->GetWindow());
    EXPECT_EQ(90, accumulator->GetSum());
    EXPECT_EQ(3, accumulator->GetCount());
    EXPECT_EQ(40, accumulator->GetLast());
    // The written range follows the indexes handed to Add, so it still covers index 0, whose
    // reading has left the window.
    EXPECT_EQ(0, bench.state.GetFrom(0));
    EXPECT_EQ(3, bench.state.GetTo(0));
    EXPECT_EQ("ad1", accumulator->GetName());

    accumulator->Reset();
    EXPECT_EQ(0, accumulator->GetSum());
    EXPECT_TRUE(accumulator->GetWindow().empty());
    EXPECT_EQ(-1, bench.state.GetTo(0)) << "a reset clears the signal's written range";
}

// With mean 1000, k is 5 / (1000 - 500) = 0.01 and q is 1000 - 5 / 0.01 = 500.
TEST(CalibrationModuleChannelTest, ComputesKAndQFromAFullWindow)
{
    ChannelBench bench(RAW_UINT16);
    auto accumulator = bench.Make(100);
    for (int i = 0; i < 99; ++i)
        bench.Add<uint16_t>(*accumulator, 1000, i);
    double k = 7.0;
    double q = 7.0;
    // One reading short of the window both refuse and leave the caller's variable alone, hence the
    // 7.0 afterwards.
    EXPECT_FALSE(accumulator->ComputeK(k, 5.0, 500.0));
    EXPECT_FALSE(accumulator->ComputeQ(5.0, 0.01, q));
    EXPECT_EQ(7.0, k);
    EXPECT_EQ(7.0, q);

    bench.Add<uint16_t>(*accumulator, 1000, 99);
    ASSERT_TRUE(accumulator->ComputeK(k, 5.0, 500.0));
    EXPECT_DOUBLE_EQ(0.01, k);
    ASSERT_TRUE(accumulator->ComputeQ(5.0, 0.01, q));
    EXPECT_EQ(500.0, q);

    // A zero divisor is not a refusal: the call returns true and hands back NaN, which the caller
    // has to test for.
    ASSERT_TRUE(accumulator->ComputeK(k, 5.0, 1000.0));
    EXPECT_TRUE(std::isnan(k)) << "mean equal to the offset";
    ASSERT_TRUE(accumulator->ComputeQ(5.0, 0.0, q));
    EXPECT_TRUE(std::isnan(q)) << "k of 0";
}

TEST(CalibrationModuleChannelTest, MeansAndTargetsTruncateTowardZero)
{
    ChannelBench bench(RAW_INT16);
    auto accumulator = bench.Make(10);
    // Sum -1995 over 10 readings: mean -199 (not -200).
    for (int i = 0; i < 9; ++i)
        bench.Add<int16_t>(*accumulator, -200, i);
    bench.Add<int16_t>(*accumulator, -195, 9);
    ASSERT_EQ(-1995, accumulator->GetSum());
    double q = 0.0;
    // The target loses its fraction too: 12.9 counts as 12, giving -199 - 12 = -211, and -12.9
    // counts as -12, giving -187.
    ASSERT_TRUE(accumulator->ComputeQ(12.9, 1.0, q));
    EXPECT_EQ(-199.0 - 12.0, q);
    ASSERT_TRUE(accumulator->ComputeQ(-12.9, 1.0, q));
    EXPECT_EQ(-199.0 + 12.0, q);
    double k = 0.0;
    // 1 / (-199 + 200) = 1; the exact mean of -199.5 would give 2.
    ASSERT_TRUE(accumulator->ComputeK(k, 1.0, -200.0));
    EXPECT_DOUBLE_EQ(1.0, k);
}

TEST(CalibrationModuleChannelTest, RawReadingsWidenByTheChannelsType)
{
    struct Case {
        int32_t rawType;
        int64_t expected;
    };
    for (const Case& c : {Case{RAW_INT16, -1}, Case{RAW_UINT16, 65535}}) {
        ChannelBench bench(c.rawType);
        auto accumulator = bench.Make(1);
        bench.Add<uint16_t>(*accumulator, 0xFFFF, 0);
        EXPECT_EQ(c.expected, accumulator->GetLast()) << DataTypeInfo::RawTypeToText(c.rawType);
    }
    // A block has no numeric reading. The accumulator can still be built for it; the exception
    // comes with the first Add.
    ChannelBench block(RAW_BLOCK);
    auto accumulator = block.Make(1);
    EXPECT_THROW(block.Add<uint8_t>(*accumulator, 1, 0), ZavConvertException);
}

TEST(CalibrationModuleChannelTest, WithoutWindowEveryReadingIsSummedAndNothingIsComputed)
{
    ChannelBench bench(RAW_UINT16);
    auto accumulator = bench.Make(0);
    for (int i = 0; i < 250; ++i)
        bench.Add<uint16_t>(*accumulator, 4, i);
    EXPECT_EQ(250, accumulator->GetCount());
    EXPECT_EQ(1000, accumulator->GetSum());
    EXPECT_TRUE(accumulator->GetWindow().empty());
    double k = 3.0;
    double q = 3.0;
    EXPECT_FALSE(accumulator->ComputeK(k, 1.0, 0.0)) << "no window, no window mean";
    EXPECT_FALSE(accumulator->ComputeQ(1.0, 1.0, q));
    EXPECT_EQ(3.0, k);
}
