#include "ResamplerFixture.h"

#include "processing/Domain.h"
#include "processing/resamplers/TVKTmResampler.h"

#include "core/DataVectorBufferState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using chaintest::MessageOf;
using chaintest::ResamplerBench;

namespace {

// The calibration chain's set-up of the resampler, in the builder's order, over devices of its own.
struct TmChain {
    explicit TmChain(int cardRecords = 1024) : bench{"", cardRecords}
    {
        resampler.Init(&bench.model, &bench.output);
        resampler.SetBrxDataBuffer(&bench.card.buffer);
        resampler.SetVnxDataBuffer(&bench.camera1.buffer, 1);
        resampler.SetVnxDataBuffer(&bench.camera2.buffer, 2);
        resampler.SetGpsDataBuffer(&bench.gps.buffer);
        resampler.SetIrcSignals("lnl", "lnr");
        resampler.SetResamplingMap(bench.map);
        domain.Init("TVK", &bench.model, &bench.output, &resampler, nullptr);
        domain.SetResamplingParams("ln", "Equidistant", "m", "0.25");
    }

    // Process calls until one produces nothing; the number of records made.
    int Drain()
    {
        int made = 0;
        while (resampler.Process())
            ++made;
        return made;
    }

    ResamplerBench bench;
    CTVKTmResampler resampler;
    CDomain domain;
};

class TmResamplerTest : public ::testing::Test, protected TmChain {};

}  // namespace

TEST_F(TmResamplerTest, EveryCardSampleBecomesOneRecordOfItsOwn)
{
    bench.AppendProfile(bench.camera1, 1, 500);  // cameras and GPS never reach a record of this resampler
    bench.gps.Append<double>(0, 50.5);
    resampler.Start();
    EXPECT_EQ(7, resampler.GetPlanSize()) << "the row without source field is left out";
    for (uint16_t sample = 0; sample < 5; ++sample)
        bench.AppendCard(static_cast<uint16_t>(100 + 2 * sample), 0, 1000 * sample);

    EXPECT_EQ(1, static_cast<int>(resampler.Process()));
    EXPECT_EQ(3, Drain()) << "sample 4 completes its domain only when sample 5 arrives";
    for (int record = 0; record < 4; ++record) {
        EXPECT_EQ(record * 0.25, bench.output.Get(record)->GetKey());
        EXPECT_EQ(record * 0.25, bench.Out<double>(record, 0)) << "ln";
        EXPECT_EQ(1, bench.Out<int32_t>(record, 40)) << "DbgResCnt";
        EXPECT_EQ(100 + 2 * record, bench.Out<uint16_t>(record, 44));
        EXPECT_DOUBLE_EQ(0.5 * (100 + 2 * record), bench.Out<double>(record, 48)) << "calibrated gauge";
        EXPECT_DOUBLE_EQ(record * 1.0, bench.Out<double>(record, 16)) << "calibrated left wheel";
        EXPECT_EQ(0, bench.Out<int16_t>(record, 56)) << "no camera part";
        EXPECT_EQ(0.0, bench.Out<double>(record, 72)) << "no GPS part";
        EXPECT_EQ(2, bench.output.Get(record)->GetTag());
    }
    EXPECT_EQ(1.0, bench.model.GetDistance()) << "the distance follows the last examined sample";
    EXPECT_EQ(4, bench.model.GetDistanceSampleIndex());

    CDataVectorBufferState* state = bench.output.GetState();
    const int gauge = state->IndexOf("gauge");
    EXPECT_EQ(0, state->GetFrom(gauge));
    EXPECT_EQ(3, state->GetTo(gauge));
    EXPECT_EQ(3, state->GetTo(state->IndexOf("ln")));
    EXPECT_EQ(-1, state->GetTo(state->IndexOf("DbgResCnt"))) << "not a plan signal";
}

TEST_F(TmResamplerTest, SamplesBeyondTheFirstDomainAreMissingDomainsMadeFromOneSample)
{
    ResamplerBench small("", 4);
    CTVKTmResampler late;
    late.Init(&small.model, &small.output);
    late.SetBrxDataBuffer(&small.card.buffer);
    late.SetVnxDataBuffer(&small.camera1.buffer, 1);
    late.SetVnxDataBuffer(&small.camera2.buffer, 2);
    late.SetGpsDataBuffer(&small.gps.buffer);
    late.SetIrcSignals("lnl", "lnr");
    late.SetResamplingMap(small.map);
    late.SetResamplingParams("ln", "Equidistant", "m", "0.25");
    late.Start();
    for (uint16_t sample = 0; sample < 10; ++sample)
        small.AppendCard(sample);  // the ring of 4 holds 6 .. 9: the first sample examined is 6

    int made = 0;
    while (late.Process())
        ++made;
    EXPECT_EQ(9, made) << "sample 6 completes six domains at once, samples 7, 8 and 9 one each";
    EXPECT_EQ(5, late.GetDomainsMissed());
    for (int record = 0; record < 9; ++record) {
        EXPECT_EQ(record < 7 ? 6 : record, small.Out<uint16_t>(record, 44)) << record;
        EXPECT_EQ(1, small.Out<int32_t>(record, 40));
        EXPECT_EQ(record * 0.25, small.Out<double>(record, 0));
    }
}

TEST_F(TmResamplerTest, PausedSamplesMoveTheDistanceButCompleteNoDomain)
{
    resampler.Start();
    bench.AppendCard(10);
    bench.AppendCard(11);
    EXPECT_EQ(1, Drain());
    resampler.Pause();
    for (int i = 0; i < 3; ++i)
        bench.AppendCard(20);
    EXPECT_EQ(0, Drain());
    EXPECT_EQ(1.0, bench.model.GetDistance());
    resampler.Resume();
    bench.AppendCard(30);  // sample 5: value 1.25, four domains passed since [0.25, 0.5)
    EXPECT_EQ(4, Drain());
    EXPECT_EQ(30, bench.Out<uint16_t>(4, 44)) << "the missing domains carry the one sample that closed them";
}

TEST_F(TmResamplerTest, StartPublishesTheResamplingVariables)
{
    resampler.Start();
    EXPECT_EQ("ln", bench.model.GetVariableText("TVKResamplingSignal"));
    EXPECT_EQ("0.25", bench.model.GetVariableText("TVKSamplingStep"));
    EXPECT_EQ("TVK", bench.model.GetVariableText("TVKResamplingGroup"));
}

TEST_F(TmResamplerTest, SetUpAndStartErrorsNameTheResampler)
{
    CTVKTmResampler bare;
    EXPECT_EQ("TVKTmResampler::SetBrxDataBuffer - invalid BRX data buffer",
              MessageOf([&] { bare.SetBrxDataBuffer(nullptr); }));
    EXPECT_EQ("TVKTmResampler::SetVnxDataBuffer - invalid VNX data buffer",
              MessageOf([&] { bare.SetVnxDataBuffer(&bench.camera1.buffer, 3); }));
    EXPECT_EQ("TVKTmResampler::SetGpsDataBuffer - invalid GPS data buffer",
              MessageOf([&] { bare.SetGpsDataBuffer(nullptr); }));

    const std::string prefix = "TVKTmResampler::CalibInit - incorrect resampling signal - ";
    resampler.SetIrcSignals("lnl", "nowhere");
    EXPECT_EQ(prefix + "source data", MessageOf([&] { resampler.Start(); }));
    resampler.SetIrcSignalPairs("lnl", "lnl", "lnr", "gps_lat");
    EXPECT_EQ(prefix + "data vector data", MessageOf([&] { resampler.Start(); }));
    resampler.SetIrcSignalPairs("lnl", "stop", "lnr", "IndexRight");
    EXPECT_EQ(prefix + "calibration data: the wheel encoders Signal='stop' (Channel='BRX01_distop_001') and "
                       "Signal='IndexRight' (Channel='BRX01_indexIndexRight_001') have no calibration in the "
                       "configuration (their channels are of mode None there, or not listed)",
              MessageOf([&] { resampler.Start(); }));
    resampler.SetIrcSignalPairs("lnl", "stop", "lnr", "lnr");
    EXPECT_EQ("", MessageOf([&] { resampler.Start(); })) << "one calibration is enough";
    domain.SetResamplingParams("nothing", "Equidistant", "m", "0.25");
    EXPECT_EQ(prefix + "domain signal data", MessageOf([&] { resampler.Start(); }));
    domain.SetResamplingParams("DbgResCnt", "Equidistant", "m", "0.25");
    EXPECT_EQ("SignalDataAccessor::Init - invalid signal 'DbgResCnt' data type!",
              MessageOf([&] { resampler.Start(); }));
    domain.SetResamplingParams("ln", "Equidistant", "m", "0.25");

    ResamplingSignalMap withGui = bench.map;
    withGui["gauge"] = {"GUI01", "event"};
    resampler.SetResamplingMap(withGui);
    EXPECT_EQ("TVKTmResampler - 'GUI01:event' - invalid buffer handler", MessageOf([&] { resampler.Start(); }));

    chaintest::DeviceRing noIndex(4, {chaintest::Field("prf", 8, RAW_INT16, 4)});
    resampler.SetResamplingMap(bench.map);
    resampler.SetVnxDataBuffer(&noIndex.buffer, 2);
    EXPECT_EQ("DataVectorData::Init - invalid handler!", MessageOf([&] { resampler.Start(); }));

    resampler.SetFrequencyConstant("BRX01ResamplingFreq");
    EXPECT_EQ("DataModel - Request undefined variable/contant = 'BRX01ResamplingFreq'",
              MessageOf([&] { resampler.Start(); }));
}

TEST_F(TmResamplerTest, ASlowedDataThreadCatchesUpWithTheSameRecords)
{
    // The unhurried run: the data thread turns after every card sample.
    TmChain unhurried;
    unhurried.resampler.Start();
    constexpr int kSamples = 300;
    for (int sample = 0; sample < kSamples; ++sample) {
        unhurried.bench.AppendCard(static_cast<uint16_t>(sample * 7 % 1000), static_cast<uint8_t>(sample % 3), sample);
        unhurried.domain.Process();
    }
    ASSERT_EQ(kSamples - 2, unhurried.bench.output.GetLast()) << "the newest sample's domain is still open";

    // The slowed run: the card has delivered everything before the data thread turns at all.
    resampler.Start();
    for (int sample = 0; sample < kSamples; ++sample)
        bench.AppendCard(static_cast<uint16_t>(sample * 7 % 1000), static_cast<uint8_t>(sample % 3), sample);
    EXPECT_TRUE(domain.Process());
    EXPECT_EQ(CDomain::kMaxRecordsPerProcess - 1, bench.output.GetLast()) << "one call is bounded";
    int turns = 1;
    while (domain.Process())
        ++turns;
    EXPECT_EQ((kSamples - 1 + CDomain::kMaxRecordsPerProcess - 1) / CDomain::kMaxRecordsPerProcess, turns);
    ASSERT_EQ(unhurried.bench.output.GetLast(), bench.output.GetLast());
    for (int record = 0; record <= bench.output.GetLast(); ++record) {
        const CDataVector* slowed = bench.output.Get(record);
        const CDataVector* reference = unhurried.bench.output.Get(record);
        ASSERT_EQ(reference->GetKey(), slowed->GetKey()) << record;
        ASSERT_EQ(0, std::memcmp(reference->GetData(), slowed->GetData(), static_cast<size_t>(slowed->GetSize())))
            << "record " << record;
    }
}

// The calibration core's data thread a whole card ring behind: every sample is a step of its own, and the steps
// whose samples the card gave to newer ones hold the nearest samples the ring still holds after the gap (the first
// sample after it, or one a few past the ring's oldest once that one went too), never none. The operator is told
// the stretch of steps whose values are not their own once a step of its own sample follows.
// A calibration run has no track: the stretch is told by its card samples and their time in the run.
TEST(TmResamplerLapTest, StepsWhoseSamplesTheCardGaveAwayHoldTheNearestSamplesHeldAfterTheGap)
{
    TmChain chain{32};
    ResamplerBench& bench = chain.bench;
    CTVKTmResampler& resampler = chain.resampler;
    bench.model.SetVariable("BRX01ResamplingFreq", 250.0, "Hz", 0);
    resampler.SetFrequencyConstant("BRX01ResamplingFreq");
    const auto deliverUpTo = [&](int last) {
        for (int sample = bench.card.buffer.GetLast() + 1; sample <= last; ++sample)
            bench.AppendCard(static_cast<uint16_t>(sample), 0, sample);
    };
    resampler.Start();
    deliverUpTo(2);
    chain.Drain();
    ASSERT_EQ(1, bench.output.GetLast()) << "the steps of samples 0 and 1";
    deliverUpTo(50);  // the ring of 32 holds 19 .. 50
    EXPECT_TRUE(resampler.Process()) << "step 2 of sample 19, the first after the gap; 3 .. 18 wait";
    deliverUpTo(60);  // the ring holds 29 .. 60: sample 19 went before the waiting steps' turn
    chain.Drain();

    ASSERT_LE(29, bench.output.GetLast());
    for (int step = 0; step <= 29; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_EQ(1, bench.Out<int32_t>(step, 40)) << "one sample, never none";
        const uint16_t sample = bench.Out<uint16_t>(step, 44);
        if (step < 2 || step == 29)
            EXPECT_EQ(step, sample) << "its own sample";
        else if (step == 2)
            EXPECT_EQ(19, sample);
        else if (step < 19)
            EXPECT_TRUE(sample >= 29 && sample <= 29 + 8) << sample << ": not a few samples past the ring's oldest";
        else
            EXPECT_EQ(29, sample) << "the first sample after the second gap";
    }
    bool told = false;
    for (int i = 0; i < bench.model.GetNotificationCount(); ++i)
        told = told || bench.model.GetNotification(i)->GetText() ==
                           "The steps of the card samples 2 to 28 (27 steps, 0.01 s to 0.11 s into the run) hold the "
                           "values of card samples taken after them: their own samples were lost.";
    EXPECT_TRUE(told);
}

// The calibration core's data thread held at the run's start reads none of the run's first card samples before the
// card gives them to newer ones: the steps keep the card's numbering of the samples (no time is shifted), the lost
// samples are told, and so is the stretch of steps made of later samples, from the run's first sample on.
TEST(TmResamplerLapTest, ARunWhoseFirstSamplesTheCardGaveAwayKeepsItsTimeAndTellsThem)
{
    TmChain chain{32};
    ResamplerBench& bench = chain.bench;
    CTVKTmResampler& resampler = chain.resampler;
    bench.model.SetVariable("BRX01ResamplingFreq", 250.0, "Hz", 0);
    resampler.SetFrequencyConstant("BRX01ResamplingFreq");
    resampler.Start();
    for (int sample = 0; sample <= 60; ++sample)  // the ring of 32 holds 29 .. 60
        bench.AppendCard(static_cast<uint16_t>(sample), 0, sample);
    chain.Drain();
    ASSERT_LE(40, bench.output.GetLast());
    EXPECT_EQ(40 * 0.25, bench.Out<double>(40, 0)) << "the step of sample 40";
    EXPECT_EQ(40, bench.Out<uint16_t>(40, 44)) << "holds sample 40";
    std::vector<std::string> told;
    for (int i = 0; i < bench.model.GetNotificationCount(); ++i)
        told.push_back(bench.model.GetNotification(i)->GetText());
    EXPECT_EQ((std::vector<std::string>{"Samples of BRX01 were lost: the processing fell behind the device.",
                                        "The steps of the card samples 0 to 28 (29 steps, 0.00 s to 0.11 s into the "
                                        "run) hold the values of card samples taken after them: their own samples "
                                        "were lost."}),
              told);
}

// A calibration whose stop comes while the data thread runs behind tells the card samples it did not reach that
// would have made steps; those taken while paused make none and are not told as lost, whether or not the data thread
// had taken the pause.
TEST_F(TmResamplerTest, AStopTellsTheUnreachedStepsButNotTheSamplesOfAPause)
{
    resampler.Start();
    for (int sample = 0; sample < 4; ++sample)
        bench.AppendCard(0, 0, 0);
    Drain();  // samples 0 .. 3 examined
    for (int sample = 4; sample < 30; ++sample)
        bench.AppendCard(0, 0, 0);
    bench.model.CommandSamples().Note(SystemState::Pause, 10);
    bench.model.CommandSamples().Note(SystemState::Stop, 30);
    resampler.Stop();
    ASSERT_EQ(1, bench.model.GetNotificationCount());
    const std::string told = bench.model.GetNotification(0)->GetText();
    EXPECT_NE(std::string::npos, told.find("(6 steps, ")) << "samples 4 .. 9: " << told;
    EXPECT_NE(std::string::npos, told.find("(the 20 card samples taken while paused among them store nothing in any "
                                           "case)"))
        << told;
}

// A calibration whose stop cuts its catch-up short while steps jumped over wait to be made tells them with the card
// samples not reached: the steps from the first one not made to the card's place at the stop.
TEST(TmResamplerLapTest, ACutStopTellsTheStepsFromTheFirstOneNotMade)
{
    TmChain chain{4};
    ResamplerBench& bench = chain.bench;
    CTVKTmResampler& resampler = chain.resampler;
    bench.model.SetVariable("BRX01ResamplingFreq", 250.0, "Hz", 0);
    resampler.SetFrequencyConstant("BRX01ResamplingFreq");
    resampler.Start();
    for (int sample = 0; sample <= 1; ++sample)
        bench.AppendCard(static_cast<uint16_t>(sample), 0, sample);
    chain.Drain();
    ASSERT_EQ(0, bench.output.GetLast()) << "the step of sample 0";
    for (int sample = 2; sample <= 9; ++sample)  // the ring of 4 holds 6 .. 9
        bench.AppendCard(static_cast<uint16_t>(sample), 0, sample);
    bench.model.CommandSamples().Note(SystemState::Stop, 10);
    EXPECT_TRUE(resampler.Process()) << "sample 6 completes the steps of samples 1 .. 5; the first is made";
    resampler.Stop();
    std::vector<std::string> told;
    for (int i = 0; i < bench.model.GetNotificationCount(); ++i)
        told.push_back(bench.model.GetNotification(i)->GetText());
    const std::string cut = "The calibration ends before the card's place at the stop: the steps of the card samples 2 "
                            "to 9 (7 steps, 0.01 s to 0.04 s into the run) could not be processed in time and are not "
                            "stored.";
    EXPECT_NE(told.end(), std::find(told.begin(), told.end(), cut)) << ::testing::PrintToString(told);
}
