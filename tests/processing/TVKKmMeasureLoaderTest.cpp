/*
 * Stores short measurements through the saver and replays them with CTVKKmMeasureLoader, checking
 * the records, the progress, the state requested at the end and the failures. ReplayBench builds
 * the model, signals and record layout that the saver and the replay share. One output ring serves
 * both halves: Store fills it by hand, saves it and resets it, then the replay fills it again. A
 * test therefore calls Store, Recalculate and domain->Start in that order before its first
 * Process.
 */
#include "GenericModuleFixture.h"
#include "ResamplerFixture.h"

#include "processing/Domain.h"
#include "processing/resamplers/TVKKmMeasureLoader.h"
#include "storage/Saver.h"
#include "storage/TVKLoader.h"

#include "core/ZavException.h"
#include "model/EventFactory.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include "TrackRecordOffsets.h"

using chaintest::ExceptionOf;
using chaintest::TempDataFolder;

namespace {

using chaintest::DeviceRing;
using chaintest::Field;
using chaintest::WideRecord;

// Offsets of the output record.
constexpr int kLeftRaw = 8;
// Each wheel's 8 raw bytes are followed by its calibrated double, at 16 and 32, so the raw offsets
// lie 16 apart.
constexpr int kRightRaw = 24;
constexpr int kDebugCount = 40;
// The 2-byte raw gauge follows the 4-byte counter directly; its calibrated double starts at 48,
// not 46, to stay on an 8-byte boundary.
constexpr int kGaugeRaw = 44;
constexpr int kGauge = 48;

// The card ring and the output records of the main domain as the replay sees them: wheel channels lnl and
// lnr (INT64, 1 mm per count) and an analogue channel gauge (UINT16, k 0.5), each stored in a channel
// file of its raw type, the resampling signal "ln" and "DbgResCnt".
class ReplayBench {
public:
    explicit ReplayBench(const std::string& root)
        : model(root), card(4, {Field("lnr", 32, RAW_INT64, 1, "lnr"), Field("lnl", 40, RAW_INT64)})
    {
        // The device comes first because the channels and signals below are initialised with
        // model.Devices.
        m_device.Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        model.Devices.Add(&m_device);
        model.AddSignal("ln", VALUE_FLOAT64, kLn);
        AddChannelSignal("lnl", 1, RAW_INT64, kLeftRaw, 16, 0.001);
        AddChannelSignal("lnr", 2, RAW_INT64, kRightRaw, 32, 0.001);
        model.AddSignal("DbgResCnt", VALUE_INT32, kDebugCount);
        AddChannelSignal("gauge", 3, RAW_UINT16, kGaugeRaw, kGauge, 0.5);
        // Sized by the signals added so far and filled from their data handlers: a signal added
        // after this point would have no place in the record.
        m_layout.Init(model.Signals.count, WideRecord::kPayloadBytes);
        for (int i = 0; i < model.Signals.count; ++i)
            m_layout.Add(model.Signals.items[i]->GetDataHandler());
        // The largest Store is 250 records, so the ring of 400 never wraps and record k stays
        // readable at index k.
        output.Init(new WideRecord[400], 400, true, &m_layout);
        map["lnl"] = {"BRX01", "lnl"};
        map["lnr"] = {"BRX01", "lnr"};
    }

    template <typename T>
    T Out(int index, int offset) const
    {
        // Copies bytes instead of casting the pointer, so alignment does not matter. T must be the
        // type stored at the offset, as nothing checks it.
        T value;
        std::memcpy(&value, output.Get(index)->GetDataAt(offset), sizeof(T));
        return value;
    }

    chaintest::ChainModel model;
    DeviceRing card;
    CDataVectorBuffer output;
    ResamplingSignalMap map;

private:
    void AddChannelSignal(const std::string& symbol, int number, int32_t rawType, int32_t rawOffset,
                          int32_t valueOffset, double k)
    {
        // The channel is registered before the signal that shares its number, because the signal's
        // Init is given model.Channels. The record then holds both the raw value at rawOffset and
        // the calibrated double at valueOffset.
        auto channel = std::make_unique<CChannel>();
        channel->Init("BRX01", "ad", "KQ", static_cast<int16_t>(number), rawType, model.Devices);
        auto kq = std::make_unique<CCalibrationTypeKQ>();
        // With the second term 0 a value is k times the raw count: gauge raw 12 at k 0.5 reads
        // 6.0.
        kq->Init(k, 0.0);
        channel->SetCalibration(std::move(kq));
        model.Channels.Add(channel.get());
        auto signal = std::make_unique<CSignal>();
        signal->Init("BRX01", "ad", "", symbol, symbol, symbol, "", number, VALUE_FLOAT64, AGGREGATION_MAX, rawType,
                     0, true, &model.Devices, &model.Channels, 0);
        signal->InitDataHandler(rawOffset, DataTypeInfo::RawElementSize(rawType), valueOffset, 8);
        model.Signals.Add(signal.get());
        // The model was given plain pointers; these vectors own the objects. Moving a unique_ptr
        // leaves its object in place, so the pointers stay valid when a vector grows.
        m_channels.push_back(std::move(channel));
        m_signals.push_back(std::move(signal));
    }

    CDevice m_device;
    std::vector<std::unique_ptr<CChannel>> m_channels;
    std::vector<std::unique_ptr<CSignal>> m_signals;
    CDataVectorInfo m_layout;
};

// The replay whose read of the stored records fails once, at the read of that number (0: never).
class ReadFailingReplay : public CTVKKmMeasureLoader {
public:
    int failingRead = 0;
    int reads = 0;

protected:
    void TransferChannels(CDataVectorBuffer* source, int first, int last, CDataVector& record) override
    {
        // The increment comes before the comparison, so the first read is number 1 and 0 never
        // matches. Transfers from other buffers are not counted. A second try at the failed record
        // would succeed but raise the count, which is how a test can tell that none was made.
        if (source == GetBrxDataBuffer() && ++reads == failingRead)
            throw ZavLoaderException("Loader - the read of the stored record failed");
        CTVKKmMeasureLoader::TransferChannels(source, first, last, record);
    }
};

// A stored measurement "M1" of the bench's output layout, written by the saver (channel files only), and
// the replay set up as the measurement chain sets it up.
class MeasureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.model.SetMeasurementDir("M1");
        bench.model.Configuration.Orientation = 1;
        replay.Init(&bench.model, &bench.output);
        replay.SetBrxDataBuffer(&bench.card.buffer);
        replay.SetIrcSignals("lnl", "lnr");
        replay.SetFrequencyConstant("");
        replay.SetResamplingMap(bench.map);
        replay.SetEventFactory(&factory);
        domain = bench.model.AddDomain(std::make_unique<CDomain>());
        domain->Init("TVK", &bench.model, &bench.output, &replay, nullptr);
        // The replayed positions follow from this step: record k starts at 0.25 k, so record 4
        // lies at 1.0 m.
        domain->SetResamplingParams("ln", "Equidistant", "m", "0.25");
        CSegment* segment = bench.model.AddSegment("TVK");
        domain->SetSegment(segment);
        segment->AddDomain(domain);
    }

    // Stores `count` records: wheel counts 1000 k + 7 and gauge raw 10 + k.
    void Store(int count)
    {
        CSaver saver;
        saver.Init(&bench.model, &bench.output);
        saver.SetFlags(true, false, false);
        try {
            saver.Start();
        } catch (const Poco::Exception& e) {
            // FAIL returns from Store alone, so the calling test still runs on. Up to two nested
            // causes are printed with the outer message.
            FAIL() << e.displayText() << " / " << (e.nested() ? e.nested()->displayText() : "")
                   << " / " << (e.nested() && e.nested()->nested() ? e.nested()->nested()->displayText() : "");
        }
        for (int k = 0; k < count; ++k) {
            const int index = bench.output.Reserve();
            CDataVector* record = bench.output.Get(index);
            // Clears what is not written below, such as ln and the calibrated values, so the
            // stored records carry none of the results the replay is checked for.
            std::memset(record->GetData(), 0, static_cast<size_t>(record->GetSize()));
            // Record 2 gets count 2007 and gauge 12. Even record 0 gets 7 and 10, which tells it
            // from a cleared record.
            const int64_t counts = 1000 * k + 7;
            const uint16_t gauge = static_cast<uint16_t>(10 + k);
            std::memcpy(record->GetDataAt(kLeftRaw), &counts, sizeof(counts));
            std::memcpy(record->GetDataAt(kRightRaw), &counts, sizeof(counts));
            std::memcpy(record->GetDataAt(kGaugeRaw), &gauge, sizeof(gauge));
            // The saver runs only after the record is committed and the written ranges reach its
            // index.
            bench.output.Commit(index);
            bench.output.GetState()->ExtendAll(index);
            saver.Process();
        }
        saver.Stop();
        // Empties the ring once the saver has stopped, so that the replay's first record gets
        // index 0 again.
        bench.output.Reset();
    }

    // The model in Recalculate, as the data thread runs a replay.
    void Recalculate()
    {
        // The loop has no body because the GetState calls themselves carry the requested change
        // through. It gives up silently after four; the assertion at the end of Recalculate
        // catches a state that was not reached.
        auto reach = [&](SystemState state) {
            ASSERT_TRUE(bench.model.ChangeState(state));
            for (int i = 0; i < 4 && bench.model.GetState() != state; ++i) {
            }
        };
        reach(SystemState::HwStandBy);
        reach(SystemState::RecalculateStart);
        // Recalculate is not requested here: the model moves on to it from RecalculateStart
        // through GetState, so the result of this call is not needed.
        bench.model.GetState();
        ASSERT_EQ(SystemState::Recalculate, bench.model.GetState());
    }

    template <typename T>
    T Out(int index, int offset) const
    {
        return bench.Out<T>(index, offset);
    }

    // Declared before the bench, whose initialiser needs the folder's path; the folder is also
    // destroyed after the bench and the replay.
    TempDataFolder folder;
    ReplayBench bench{folder.Root()};
    CEventFactory factory;
    ReadFailingReplay replay;
    CDomain* domain = nullptr;
};

}  // namespace

// The end shows one call late: five calls make the five records and leave the requested state
// alone, and the sixth finds no more, makes none and requests RecalculateStop.
TEST_F(MeasureLoaderTest, ReplaysEveryStoredRecordAndEndsWithRecalculateStop)
{
    Store(5);
    Recalculate();
    domain->Start();
    EXPECT_EQ(5, replay.GetRecordCount());
    ASSERT_NE(nullptr, replay.GetLoader());
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(replay.Process()) << k;
        ASSERT_EQ(k, bench.output.GetLast());
        // The position comes from the record's number, not from its wheel counts: record 2 lies at
        // 0.5 m although its count of 2007, at 1 mm each, is about 2 m.
        EXPECT_DOUBLE_EQ(0.25 * k, Out<double>(k, kLn)) << "domain values in file order";
        EXPECT_EQ(1, Out<int32_t>(k, kDebugCount));
        EXPECT_EQ(10 + k, Out<uint16_t>(k, kGaugeRaw)) << "the stored channel";
        EXPECT_DOUBLE_EQ(0.5 * (10 + k), Out<double>(k, kGauge)) << "calibrated anew";
        EXPECT_EQ(1000 * k + 7, Out<int64_t>(k, kLeftRaw));
        EXPECT_DOUBLE_EQ(0.25 * k, bench.model.GetDistance());
    }
    EXPECT_EQ(SystemState::Recalculate, bench.model.GetRequestedState());

    EXPECT_TRUE(replay.Process()) << "the call after the last record still reports a record";
    EXPECT_EQ(SystemState::RecalculateStop, bench.model.GetRequestedState());
    EXPECT_EQ(4, bench.output.GetLast()) << "every replayed record stays; the empty one never becomes visible";
    // The call that found no record must not leave a slot reserved either.
    EXPECT_EQ(-1, bench.output.GetReservedIndex());
    EXPECT_DOUBLE_EQ(0.25 * 4, Out<double>(4, kLn));

    replay.Stop();
    EXPECT_NE(nullptr, replay.GetLoader()) << "the loader stays until the next open";
}

// The measurement core re-processes a stored measurement over the card ring its last run filled: a stored read
// that fails is the replay's own failure, never taken for card samples the ring gave away, read again or told lost.
TEST_F(MeasureLoaderTest, AReadThatFailsIsTheReplaysFailureWhateverTheCardRingHolds)
{
    Store(3);
    for (int64_t counts = 0; counts < 6; ++counts)
        bench.card.Append<int64_t>(32, counts);  // a ring of four: samples 2 .. 5 held
    Recalculate();
    domain->Start();
    replay.failingRead = 2;
    EXPECT_TRUE(replay.Process());
    // The failure comes back as false and is not thrown to the caller; the record of the first
    // read stays the last one.
    EXPECT_FALSE(replay.Process()) << "the failed read makes no record";
    EXPECT_EQ(2, replay.reads) << "the stored record is read once";
    EXPECT_EQ(0, bench.output.GetLast());
    // The card ring of four did drop samples 0 and 1, yet none may be counted as lost, since the
    // replay does not depend on them.
    EXPECT_EQ(0, bench.model.LostDeviceRecords().GetCount("BRX01"));
}

TEST_F(MeasureLoaderTest, ProgressAtEveryHundredthRecordNeverReads100)
{
    Store(250);
    Recalculate();
    domain->Start();
    std::vector<double> progress;
    for (int k = 0; k < 250; ++k) {
        replay.Process();
        // Taken after records 0, 100 and 200 of 250: 200 / 250 gives 80 percent.
        if (k % 100 == 0)
            progress.push_back(bench.model.GetVariableDouble("ReEvalProgress"));
    }
    EXPECT_EQ((std::vector<double>{0.0, 40.0, 80.0}), progress);
    EXPECT_EQ(249, bench.output.GetLast());
}

TEST_F(MeasureLoaderTest, EmptyMeasurementCountsOneRecordAndMakesNone)
{
    // Even with no records the saver is started and stopped, so the measurement can be opened,
    // unlike the missing one in SetUpErrors.
    Store(0);
    Recalculate();
    domain->Start();
    EXPECT_EQ(1, replay.GetRecordCount()) << "a record count of 0 is taken as 1";
    // One call is enough here: it already finds no record and requests the stop.
    replay.Process();
    EXPECT_EQ(-1, bench.output.GetLast()) << "no empty record appears";
    EXPECT_EQ(SystemState::RecalculateStop, bench.model.GetRequestedState());
}

TEST_F(MeasureLoaderTest, SetUpErrors)
{
    auto error = ExceptionOf([&] { replay.SetEventFactory(nullptr); });
    ASSERT_NE(nullptr, error);
    // The error is held through a base pointer, so the cast is what pins its type; the message
    // alone would not.
    EXPECT_NE(nullptr, dynamic_cast<ZavLoaderException*>(error.get()));
    EXPECT_EQ("Loader - EventFactory - incorrect ", error->message());

    // No stored measurement: the loader's start fails and the replay does not start.
    bench.model.SetMeasurementDir("Missing");
    // Starts the replay directly, without the domain; the directory changed after SetUp still
    // counts because it is used only at the start.
    error = ExceptionOf([&] { replay.Start(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("CLoader::Start", error->message());
}
