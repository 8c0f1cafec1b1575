#include "ResamplerFixture.h"

#include "processing/Domain.h"
#include "processing/resamplers/TVKCntResampler.h"

#include "model/CardSamplePositions.h"

#include <gtest/gtest.h>

#include <algorithm>

using chaintest::MessageOf;
using chaintest::ResamplerBench;

namespace {

// The point-measurement chain's set-up of the resampler, in the builder's order.
class CntResamplerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chaintest::WireCounter(bench, resampler, domain, bench.output, "pm");
        bench.AppendProfile(bench.camera2, 0, 7);
    }

    void Trigger() { bench.model.SetVariableValue("PointMeasurementTrigger", std::string("1")); }
    std::string TriggerText() { return bench.model.GetVariableText("PointMeasurementTrigger"); }
    void AppendCards(int count)
    {
        for (int i = 0; i < count; ++i)
            bench.AppendCard(static_cast<uint16_t>(bench.card.buffer.GetLast() + 1));
    }

    ResamplerBench bench{"pm"};
    CTVKCntResampler resampler;
    CDomain domain;
};

// A count resampler over a card ring of its own size, both cameras holding a profile; a request's text is its
// description, as the operator names it.
struct SmallRingCounter {
    explicit SmallRingCounter(int cardRecords) : bench{"pm", cardRecords}
    {
        bench.model.parseEvent = [](const std::string& text, CDataEvent* event) {
            event->Content().description = text;
            return true;
        };
        chaintest::WireCounter(bench, resampler, domain, bench.output, "pm");
        bench.AppendProfile(bench.camera1, 0, 3);
        bench.AppendProfile(bench.camera2, 0, 7);
    }
    // Card samples whose gauge reads their index (modulo 60000).
    void AppendCards(int count)
    {
        for (int i = 0; i < count; ++i)
            bench.AppendCard(static_cast<uint16_t>((bench.card.buffer.GetLast() + 1) % 60000));
    }
    // The same, each examined by the distance resampler at that track position.
    void AppendCardsAt(int count, double metres)
    {
        CCardSamplePositions& positions = bench.model.CardSamplePositions();
        if (!positions.IsNoted())
            positions.Start(bench.card.buffer);
        for (int i = 0; i < count; ++i) {
            AppendCards(1);
            positions.Note(bench.card.buffer.GetLast(), metres);
        }
    }
    // A run whose first samples the resampler has read.
    void StartWith(int samples)
    {
        resampler.Start();
        AppendCards(samples);
        EXPECT_FALSE(resampler.Process());
    }
    // A request asked with that text: T is the card's next sample.
    void Request(const std::string& text)
    {
        bench.model.SetVariable("PointMeasurementEvent", text, "", 3);
        resampler.NoteRequest();
        bench.model.SetVariableValue("PointMeasurementTrigger", std::string("1"));
    }
    // Process calls until one makes a record; false when none did.
    bool MakeOne()
    {
        for (int call = 0; call < 200; ++call)
            if (resampler.Process())
                return true;
        return false;
    }
    std::vector<std::string> Told() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < bench.model.GetNotificationCount(); ++i)
            texts.push_back(bench.model.GetNotification(i)->GetText());
        return texts;
    }

    ResamplerBench bench;
    CTVKCntResampler resampler;
    CDomain domain;
};

}  // namespace

TEST_F(CntResamplerTest, WithoutTriggerSamplesAreConsumedAndNothingIsMade)
{
    resampler.Start();
    AppendCards(250);
    EXPECT_FALSE(resampler.Process());
    EXPECT_EQ(-1, bench.output.GetLast());
    Trigger();
    AppendCards(99);
    EXPECT_FALSE(resampler.Process()) << "armed at sample 250; 99 samples do not fill the domain";
    EXPECT_TRUE(resampler.IsArmed());
    EXPECT_EQ(250, resampler.GetTriggerSample());
}

TEST_F(CntResamplerTest, TriggeredPointMeasurementAggregatesTheHundredSamplesFromTheTrigger)
{
    for (int64_t profile = 0; profile < 150; ++profile)
        bench.AppendProfile(bench.camera1, profile, static_cast<int16_t>(profile));
    bench.gps.Append<double>(0, 48.1);
    bench.gps.Append<double>(0, 48.2);
    bench.model.SetDistance(12.5);
    resampler.Start();
    AppendCards(10);
    EXPECT_FALSE(resampler.Process());
    Trigger();
    AppendCards(101);  // samples 10 .. 110: armed at 10, value 100 at sample 110
    EXPECT_TRUE(resampler.Process());
    EXPECT_FALSE(resampler.Process());

    ASSERT_EQ(0, bench.output.GetLast());
    EXPECT_EQ(0.0, bench.output.Get(0)->GetKey()) << "the first point measurement fills [0, 100)";
    EXPECT_EQ(12.5, bench.Out<double>(0, 0)) << "pmln is the main measurement's distance";
    EXPECT_EQ(101, bench.Out<int32_t>(0, 40)) << "samples 9 .. 109: the one before the trigger and 100 from it";
    EXPECT_EQ(59, bench.Out<uint16_t>(0, 44)) << "mean of 9 .. 109";
    EXPECT_EQ(99, bench.Out<int16_t>(0, 56)) << "profiles 49 .. 149: the newest and 100 before it";
    EXPECT_EQ(149, bench.Out<int64_t>(0, 64)) << "index of the newest profile";
    EXPECT_EQ(48.2, bench.Out<double>(0, 72)) << "newest GPS record only";
    EXPECT_EQ("0", TriggerText());
    EXPECT_FALSE(resampler.IsArmed());

    Trigger();
    AppendCards(100);  // armed at 111, value 100 + 99 at sample 210, complete at 211
    EXPECT_FALSE(resampler.Process());
    AppendCards(1);
    EXPECT_TRUE(resampler.Process());
    EXPECT_EQ(100.0, bench.output.Get(1)->GetKey()) << "the second point measurement fills [100, 200)";
    EXPECT_EQ(101, bench.Out<int32_t>(1, 40));
    EXPECT_EQ(160, bench.Out<uint16_t>(1, 44)) << "mean of 110 .. 210";
}

TEST_F(CntResamplerTest, EmptyGpsLeavesTheGpsPartZero)
{
    bench.AppendProfile(bench.camera1, 0, 3);
    resampler.Start();
    Trigger();
    AppendCards(101);
    EXPECT_TRUE(resampler.Process());
    EXPECT_EQ(0.0, bench.Out<double>(0, 72));
    EXPECT_EQ(3, bench.Out<int16_t>(0, 56));
}

TEST_F(CntResamplerTest, SetUpAndStartErrorsNameTheResampler)
{
    CTVKCntResampler bare;
    EXPECT_EQ("TVKCntResampler::SetBrxDataBuffer - invalid BRX data buffer",
              MessageOf([&] { bare.SetBrxDataBuffer(nullptr); }));
    EXPECT_EQ(nullptr, resampler.GetDataBuffer("GUI01"));
    EXPECT_EQ(&bench.gps.buffer, resampler.GetDataBuffer("GPS01"));

    resampler.SetTriggerSignals("lnl", "lnl", "lnr", "pmlnr", "PointMeasurementTrigger");
    EXPECT_EQ("TVKCntResampler::CalibInit - incorrect resampling signal - data vector data",
              MessageOf([&] { resampler.Start(); }));
    resampler.SetTriggerSignals("lnl", "pmlnl", "lnr", "pmlnr", "PointMeasurementTrigger");
    ResamplingSignalMap withGui = bench.map;
    withGui["pmgauge"] = {"GUI01", "event"};
    resampler.SetResamplingMap(withGui);
    EXPECT_EQ("TVKCntResampler - 'GUI01:event' - invalid buffer handler", MessageOf([&] { resampler.Start(); }));
}

TEST(ResamplingSignalMapTest, MeasurementRowsWalkInByteOrder)
{
    const ResamplingSignalMap map = MeasurementResamplingSignalMap();
    ASSERT_EQ(33u, map.size());
    EXPECT_EQ("GPSAlt", map.begin()->first);
    EXPECT_EQ("speed", map.rbegin()->first);
    std::vector<std::string> keys;
    for (const auto& row : map)
        keys.push_back(row.first);
    const auto position = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_LT(position("SamplingStop"), position("lnl"));
    EXPECT_LT(position("StatusLeft"), position("lnl"));
    EXPECT_EQ(std::make_pair(std::string("BRX01"), std::string("SamplingStop")), map.at("LaserOffLeft"));
    EXPECT_EQ(std::make_pair(std::string("VNX02"), std::string("prf")), map.at("pPowerProfileLeft"));
    EXPECT_EQ(std::make_pair(std::string("GPS01"), std::string("gps_quality")), map.at("GPSQuality"));
}

TEST_F(CntResamplerTest, ACameraWithoutRecordsFailsThePointMeasurement)
{
    resampler.Start();  // VNX01 never sent a record: its range is -1 .. -1
    Trigger();
    AppendCards(101);
    EXPECT_FALSE(resampler.Process()) << "logged, nothing committed";
    EXPECT_EQ(-1, bench.output.GetLast());
    auto failure = chaintest::ExceptionOf([&] { resampler.Process(); });
    ASSERT_NE(nullptr, failure) << "the pending domain's second attempt reaches the domain";
    EXPECT_EQ("TVKCntResamper::TransferProcess::VNX01 - DataAggregation - Buffer(-1, -1)", failure->message());
    ASSERT_NE(nullptr, failure->nested());
    EXPECT_EQ("TVKCntResamper::TransferChannels - DataAggregation, Signal = 'pmIndexRight'",
              failure->nested()->message());
    ASSERT_NE(nullptr, failure->nested()->nested());
    EXPECT_EQ("(-1 - -1 - -1) - invalid data handler!", failure->nested()->nested()->message());
}

// A request reaches the data thread between two of its reads while it walks the card's samples: the requesting
// thread notes the request's sample, then sets the trigger. However the two land among the data thread's reads, the
// request is never armed at a sample taken before it was asked.
TEST_F(CntResamplerTest, ARequestLandingWhileTheDataThreadReadsItIsNeverArmedBeforeItWasAsked)
{
    bench.AppendProfile(bench.camera1, 0, 3);
    resampler.Start();
    AppendCards(10);  // samples 0 .. 9, walked with no request
    bool asked = false;
    bench.model.beforeVariableRead = [&](const std::string& name) {
        if (name != "PointMeasurementTrigger" || asked)
            return;
        asked = true;
        resampler.NoteRequest();  // sample 10
        Trigger();
    };
    EXPECT_FALSE(resampler.Process());
    EXPECT_TRUE(asked);
    EXPECT_FALSE(resampler.IsArmed()) << "armed at sample " << resampler.GetTriggerSample();
    AppendCards(101);
    EXPECT_TRUE(resampler.Process());
    EXPECT_EQ(10, resampler.GetTriggerSample());
    EXPECT_EQ(59, bench.Out<uint16_t>(0, 44)) << "mean of 9 .. 109";
}

// The data thread sees a request only once it reads the trigger, possibly after card samples the card took
// before the request: those describe the track behind the place asked about, and no record holds them.
TEST_F(CntResamplerTest, SamplesTakenBeforeTheRequestAreNotThePointMeasurements)
{
    bench.AppendProfile(bench.camera1, 0, 3);
    resampler.Start();
    AppendCards(10);  // samples 0 .. 9, not yet examined when the request comes
    resampler.NoteRequest();
    Trigger();
    AppendCards(99);  // samples 10 .. 108
    EXPECT_FALSE(resampler.Process());
    EXPECT_EQ(10, resampler.GetTriggerSample());
    AppendCards(1);  // sample 109
    EXPECT_FALSE(resampler.Process());
    AppendCards(1);  // sample 110 completes [9, 109]
    EXPECT_TRUE(resampler.Process());
    EXPECT_EQ(101, bench.Out<int32_t>(0, 40));
    EXPECT_EQ(59, bench.Out<uint16_t>(0, 44)) << "mean of 9 .. 109";

    // A request made once the next run began, before the card emptied its ring for it (the ring still holds the
    // run before's samples), came before every sample of the new run: it counts from the run's first sample.
    bench.model.BeginRunOfTheCard(&bench.card.buffer);
    resampler.NoteRequest();
    Trigger();
    bench.card.buffer.Reset();
    bench.output.Reset();
    resampler.Start();
    AppendCards(101);
    EXPECT_TRUE(resampler.Process());
    EXPECT_EQ(0, resampler.GetTriggerSample());
    EXPECT_EQ(100, bench.Out<int32_t>(0, 40)) << "no sample before the run's first";
    EXPECT_EQ(49, bench.Out<uint16_t>(0, 44)) << "mean of 0 .. 99";
}

// The window of a point measurement around T, the first card sample from its request on: T-1 to T+99 mid-run,
// T-1 to the newest sample at a stop (the newest alone when the card took none after the request). A request
// during a pause is completed at the resume, from the same window, as one record however long the pause.
TEST_F(CntResamplerTest, APointMeasurementTakesTheSampleBeforeItsRequestAndTheHundredFromIt)
{
    struct Case {
        const char* legend;
        bool paused;
        int afterRequest;
        bool stop;
        int32_t samples;
        uint16_t mean;
    };
    bench.AppendProfile(bench.camera1, 0, 3);
    for (const Case& c : {Case{"mid-run: samples 39 .. 139", false, 101, false, 101, 89},
                          Case{"at a stop: samples 39 .. 69", false, 30, true, 31, 54},
                          Case{"none after the request: newest sample 39 alone", false, 0, true, 1, 39},
                          Case{"during a pause, resumed: samples 39 .. 139", true, 251, false, 101, 89},
                          Case{"stopped during a pause: samples 39 .. 139", true, 250, true, 101, 89}}) {
        SCOPED_TRACE(c.legend);
        bench.card.buffer.Reset();
        bench.output.Reset();
        resampler.Start();
        AppendCards(40);
        EXPECT_FALSE(resampler.Process());
        resampler.NoteRequest();  // T is sample 40
        Trigger();
        if (c.paused) {
            resampler.Pause();
            AppendCards(c.afterRequest - 1);
            EXPECT_FALSE(resampler.Process()) << "nothing is completed during the pause";
            if (!c.stop) {
                resampler.Resume();
                AppendCards(1);
            }
        } else {
            AppendCards(c.afterRequest);
        }
        if (c.stop)
            resampler.CompleteRequestAtStop();
        EXPECT_TRUE(resampler.Process());
        EXPECT_FALSE(resampler.Process()) << "one request makes one record";
        ASSERT_EQ(0, bench.output.GetLast());
        EXPECT_EQ(c.samples, bench.Out<int32_t>(0, 40));
        EXPECT_EQ(c.mean, bench.Out<uint16_t>(0, 44));
        EXPECT_EQ("0", TriggerText());
        EXPECT_EQ(0, resampler.GetDomainsMissed());
    }
}

// A data thread a whole card ring behind (a busy machine) finds the samples of a point measurement's window given
// to newer ones. The record holds what is left of the window, a few samples clear of the card's next deliveries,
// or where none is left the nearest samples held after it; the operator is then told which point measurement, by
// the text asked for with it. The window is the request's also when the sample the card took at the request went
// before the data thread saw the request.
TEST(CntResamplerLapTest, APointMeasurementWhoseWindowWasLostHoldsTheNearestSamplesAndIsToldByItsText)
{
    struct Case {
        const char* legend;
        int beforeStarving;
        int starved;
        int firstHeld;
        bool told;
    };
    const char* const told = "The point measurement \"pole 17\" holds the values of card samples taken after its "
                             "window: the samples of its window were lost.";
    for (const Case& c : {Case{"the window lost while it was counted", 50, 150, 154, true},
                          Case{"the request's samples lost before the request was seen", 0, 200, 154, true},
                          Case{"the window's last samples held", 50, 100, 104, false}}) {
        SCOPED_TRACE(c.legend);
        SmallRingCounter counter{64};
        const ResamplerBench& bench = counter.bench;
        counter.StartWith(10);
        counter.Request("pole 17");  // T is sample 10: the window is 9 .. 109
        counter.AppendCards(c.beforeStarving);
        EXPECT_FALSE(counter.resampler.Process());
        counter.AppendCards(c.starved);  // the ring of 64 holds the newest samples only
        ASSERT_TRUE(counter.MakeOne());
        ASSERT_EQ(0, bench.output.GetLast());
        const int held = bench.Out<int32_t>(0, 40);
        EXPECT_LE(1, held) << "a record without a sample";
        EXPECT_EQ(c.firstHeld, bench.Out<uint16_t>(0, 44) - (held - 1) / 2) << "the first sample the record holds";
        const std::vector<std::string> texts = counter.Told();
        EXPECT_EQ(c.told, std::find(texts.begin(), texts.end(), told) != texts.end());
    }
}

// A replay takes no request: the card samples it replays were taken by another run. The request waits on, neither
// armed nor made, at a stop neither, until a run that takes requests starts.
TEST_F(CntResamplerTest, ARunThatTakesNoRequestsLeavesTheRequestWaiting)
{
    bench.AppendProfile(bench.camera1, 0, 3);
    resampler.SetTakesRequests(false);
    resampler.Start();
    resampler.NoteRequestBeforeRun();
    Trigger();
    AppendCards(150);
    EXPECT_FALSE(resampler.Process());
    EXPECT_FALSE(resampler.IsArmed());
    resampler.CompleteRequestAtStop();
    EXPECT_FALSE(resampler.Process());
    EXPECT_EQ(-1, bench.output.GetLast());
    EXPECT_EQ("1", TriggerText());

    resampler.SetTakesRequests(true);
    bench.card.buffer.Reset();
    resampler.Start();
    AppendCards(101);
    EXPECT_TRUE(resampler.Process());
    EXPECT_EQ(0, resampler.GetTriggerSample()) << "from the measurement's first sample";
    EXPECT_EQ("0", TriggerText());
}

// The distance resampler notes the track position of every card sample it examines; a point measurement stands at
// the position of T, the first sample of its request, whenever its record is made. A data thread held behind the
// card makes the record long after T was taken: the window is taken while the card holds it, and stored once the
// distance resampler has got to T, at T's position, never at wherever the distance resampler stands by then.
TEST_F(CntResamplerTest, APointMeasurementStandsWhereItsWindowWasTakenHoweverFarBehindTheDistanceRuns)
{
    bench.AppendProfile(bench.camera1, 0, 3);
    CCardSamplePositions& positions = bench.model.CardSamplePositions();
    const auto examineUpTo = [&](int last) {
        for (int sample = std::max(positions.NewestSample() + 1, 0); sample <= last; ++sample)
            positions.Note(sample, 0.01 * sample);  // 1 cm a sample
    };
    resampler.Start();
    positions.Start(bench.card.buffer);
    AppendCards(40);
    examineUpTo(39);
    EXPECT_FALSE(resampler.Process());
    resampler.NoteRequest();  // T is sample 40, at 0.40 m
    Trigger();
    AppendCards(101);  // samples 40 .. 140: the window 39 .. 139 is complete
    EXPECT_FALSE(resampler.Process()) << "the distance resampler has not examined T yet";
    EXPECT_EQ("1", TriggerText()) << "the request is still being taken";
    bench.model.SetDistance(25.0);  // where a resampler that stood still would still be
    examineUpTo(60);
    EXPECT_TRUE(resampler.Process());
    ASSERT_EQ(0, bench.output.GetLast());
    EXPECT_DOUBLE_EQ(0.40, bench.Out<double>(0, 0)) << "pmln is the track position of T";
    EXPECT_EQ(101, bench.Out<int32_t>(0, 40));
    EXPECT_EQ(89, bench.Out<uint16_t>(0, 44)) << "mean of the window 39 .. 139";
    EXPECT_EQ(0, bench.model.GetNotificationCount()) << "nothing lost, nothing to tell";
}

// A pause at a pole may last far longer than the card's ring: the window of a request made during the pause is
// taken while the card still holds it, and stored at the resume as one record of its own 101 samples. The distance
// resampler goes on examining the card's samples during the pause, all at the position where the trolley paused,
// and keeps their positions only while the card's ring holds them: the record stands at the position of T, noted
// while it waited for the resume, and the operator is told of nothing lost.
TEST(CntResamplerPauseTest, ARequestDuringAPauseLongerThanTheRingStandsAtItsOwnPosition)
{
    SmallRingCounter counter{128};
    const ResamplerBench& bench = counter.bench;
    CTVKCntResampler& resampler = counter.resampler;
    const double pausedAt = 0.20;
    resampler.Start();
    counter.AppendCardsAt(20, 0.10);
    EXPECT_FALSE(resampler.Process());
    resampler.Pause();
    counter.AppendCardsAt(10, pausedAt);
    EXPECT_FALSE(resampler.Process());
    counter.Request("pole 17");  // T is sample 30: the window is 29 .. 129
    for (int burst = 0; burst < 40; ++burst) {  // 800 samples of pause in a ring of 128, the data thread keeping up
        counter.AppendCardsAt(20, pausedAt);
        EXPECT_FALSE(resampler.Process()) << "stored at the resume";
    }
    resampler.Resume();
    counter.AppendCardsAt(1, pausedAt + 0.01);
    EXPECT_TRUE(resampler.Process());
    EXPECT_FALSE(resampler.Process()) << "one request makes one record";
    ASSERT_EQ(0, bench.output.GetLast());
    EXPECT_DOUBLE_EQ(pausedAt, bench.Out<double>(0, 0)) << "pmln is where the trolley paused";
    EXPECT_EQ(101, bench.Out<int32_t>(0, 40)) << "its own samples, not one";
    EXPECT_EQ(79, bench.Out<uint16_t>(0, 44)) << "mean of 29 .. 129";
    EXPECT_EQ(std::vector<std::string>{}, counter.Told()) << "nothing of the window or its place was lost";
}

// A data thread far behind the card can find a point measurement's window given away to the point-measurement
// resampler alone: the distance resampler, first in each pass, examined T and more samples than the ring holds
// before the point-measurement resampler had its turn. T's position, asked for with the request, is kept for the
// run: the record stands there, and the operator is told only what was lost, the window's samples.
TEST(CntResamplerLapTest, AWindowLappedAfterTheDistanceResamplerExaminedItsPositionStandsAtItsOwnPosition)
{
    SmallRingCounter counter{64};
    const ResamplerBench& bench = counter.bench;
    CCardSamplePositions& positions = counter.bench.model.CardSamplePositions();
    positions.Start(bench.card.buffer);
    counter.StartWith(10);
    counter.Request("pole 18");  // T is sample 10
    counter.AppendCards(300);
    const int newest = positions.NewestToExamine(bench.card.buffer);  // one pass of the distance resampler
    for (int sample = 0; sample <= newest; ++sample)
        positions.Note(sample, 0.01 * sample);  // 1 cm a sample: a position of its own each
    ASSERT_TRUE(counter.MakeOne());
    ASSERT_EQ(0, bench.output.GetLast());
    EXPECT_DOUBLE_EQ(0.10, bench.Out<double>(0, 0)) << "pmln is the track position of T";
    EXPECT_EQ((std::vector<std::string>{"Samples of BRX01 were lost: the processing fell behind the device.",
                                        "The point measurement \"pole 18\" holds the values of card samples taken "
                                        "after its window: the samples of its window were lost."}),
              counter.Told());
}

// What the operator is told is true: samples that no request needed are not lost to any record, and a window the
// card lapped is the only one told so; the whole windows of the requests after it are their own.
TEST(CntResamplerLapTest, OnlyAWindowWhoseSamplesWereLostIsToldSo)
{
    SmallRingCounter counter{128};
    const ResamplerBench& bench = counter.bench;
    CTVKCntResampler& resampler = counter.resampler;
    counter.StartWith(10);
    counter.AppendCards(300);  // the ring of 128 gives 182 samples away before they are read: no request needs them
    EXPECT_FALSE(resampler.Process());
    EXPECT_EQ(std::vector<std::string>{}, counter.Told());

    counter.Request("pm-1");
    counter.AppendCards(450);  // the window of pm-1 is given away while the data thread is held
    ASSERT_TRUE(counter.MakeOne());
    const std::vector<std::string> afterTheLap = counter.Told();
    EXPECT_NE(afterTheLap.end(), std::find(afterTheLap.begin(), afterTheLap.end(),
                                           "The point measurement \"pm-1\" holds the values of card samples taken after "
                                           "its window: the samples of its window were lost."));
    for (const char* text : {"pm-2", "pm-3", "pm-4"}) {
        SCOPED_TRACE(text);
        counter.Request(text);
        counter.AppendCards(50);
        EXPECT_FALSE(resampler.Process());
        counter.AppendCards(51);
        ASSERT_TRUE(counter.MakeOne());
        EXPECT_EQ(101, bench.Out<int32_t>(bench.output.GetLast(), 40)) << "the whole window";
        EXPECT_EQ(afterTheLap, counter.Told()) << "nothing more is told";
    }
}
