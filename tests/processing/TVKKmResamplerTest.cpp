#include "DataThreadFixture.h"
#include "ResamplerFixture.h"

#include "processing/DataProcessorBase.h"
#include "processing/Domain.h"
#include "processing/ManualDomainStep.h"
#include "processing/resamplers/TVKKmResampler.h"

#include <Poco/Format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using chaintest::CaptureChannel;
using chaintest::MessageOf;
using chaintest::ResamplerBench;

namespace {

// Opens the protected steps the tests look at one by one.
class OpenKmResampler : public CTVKKmResampler {
public:
    using CTVKKmResampler::CheckSpeed;
    using CTVKKmResampler::CTVKKmResampler;
    using CTVKKmResampler::SyncNextData;
};

// A data model that steps the main domain by hand.
class ManualStepModel : public chaintest::ChainModel, public CManualDomainStep {
public:
    bool IsManualDomainStep() const override { return step >= 0; }
    int64_t GetManualDomainStep() const override { return step; }
    int64_t step = -1;
};

// The measurement chain's set-up, in the builder's order; one wheel count of 1000 is 1 m.
class KmResamplerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resampler.SetLogger(&chaintest::CapturingLogger("KmResamplerTest", log));
        Wire(bench, resampler, domain);
    }
    static void Wire(ResamplerBench& devices, CTVKKmResampler& distance, CDomain& domain)
    {
        devices.model.Configuration.Orientation = 1;
        devices.model.SetVariable("WarnSpeed", 2.0, "m/s", 0);
        devices.model.SetVariable("OverSpeed", 3.0, "m/s", 0);
        distance.Init(&devices.model, &devices.output);
        distance.SetBrxDataBuffer(&devices.card.buffer);
        distance.SetVnxDataBuffer(&devices.camera1.buffer, 1);
        distance.SetVnxDataBuffer(&devices.camera2.buffer, 2);
        distance.SetGpsDataBuffer(&devices.gps.buffer);
        distance.SetIrcSignals("lnl", "lnr");
        distance.SetResamplingMap(devices.map);
        domain.Init("TVK", &devices.model, &devices.output, &distance, nullptr);
        domain.SetResamplingParams("ln", "Equidistant", "m", "0.25");
    }

    // Another distance chain over devices of its own (a card ring of another size), wired and started, each camera
    // holding one profile at count 0.
    static void StartWithOneProfile(ResamplerBench& devices, CTVKKmResampler& distance, CDomain& domain)
    {
        Wire(devices, distance, domain);
        devices.AppendProfile(devices.camera1, 0, 0);
        devices.AppendProfile(devices.camera2, 0, 0);
        distance.Start();
    }

    // Camera profiles stamped with the counts, the profile value equal to the count / 10.
    void Profiles(chaintest::DeviceRing& camera, std::initializer_list<int64_t> counts)
    {
        for (int64_t count : counts)
            bench.AppendProfile(camera, count, static_cast<int16_t>(count / 10));
    }
    void Cards(std::initializer_list<int64_t> counts)
    {
        for (int64_t count : counts)
            bench.AppendCard(static_cast<uint16_t>(count), 0, count);
    }
    // 0.1 m travelled, then paused while the card counts on to 9000.
    void TravelThenPause()
    {
        resampler.Start();
        Cards({0, 100});
        EXPECT_EQ(0, Drain());
        resampler.Pause();
        Cards({5000, 9000});
        EXPECT_EQ(0, Drain());
    }
    int Drain()
    {
        int made = 0;
        while (resampler.Process())
            ++made;
        return made;
    }

    ResamplerBench bench{""};
    CManualClock clock;
    Poco::AutoPtr<CaptureChannel> log;
    OpenKmResampler resampler{clock};
    CDomain domain;
};

}  // namespace

TEST_F(KmResamplerTest, DomainRecordHoldsTheCardSamplesAndTheCameraProfilesTakenOnTheWay)
{
    Profiles(bench.camera1, {50, 150, 260});
    Profiles(bench.camera2, {100});
    bench.gps.Append<double>(0, 48.5);
    resampler.Start();
    Cards({0, 100, 200, 250});  // the sample at 0.25 m closes [0, 0.25)
    EXPECT_TRUE(resampler.Process());
    EXPECT_FALSE(resampler.Process());

    EXPECT_EQ(0.0, bench.output.Get(0)->GetKey());
    EXPECT_EQ(0.0, bench.Out<double>(0, 0)) << "ln is the domain start";
    EXPECT_EQ(3, bench.Out<int32_t>(0, 40)) << "samples 0 .. 2";
    EXPECT_EQ(100, bench.Out<uint16_t>(0, 44)) << "mean gauge of the samples";
    EXPECT_DOUBLE_EQ(0.2, bench.Out<double>(0, 16)) << "left wheel: max count 200, calibrated";
    EXPECT_EQ(10, bench.Out<int16_t>(0, 56)) << "profiles with counts 50 and 150; the one at 260 is ahead";
    EXPECT_EQ(150, bench.Out<int64_t>(0, 64)) << "the camera index of the last profile in range";
    EXPECT_EQ(48.5, bench.Out<double>(0, 72));
    EXPECT_EQ(0.25, bench.model.GetDistance());
    EXPECT_EQ("0", bench.model.GetVariableText("BackTracking"));
    EXPECT_EQ("0.25", bench.model.GetVariableText("TVKSamplingStep"));
}

TEST_F(KmResamplerTest, CameraRangeIsTheRunOfProfilesInsideTheCardCounts)
{
    resampler.Start();
    Cards({1000, 1050});
    Profiles(bench.camera1, {980, 995, 1010, 1030, 1055});
    Profiles(bench.camera2, {900});  // lags behind: its newest record alone
    int first1 = -2, last1 = -2, first2 = -2, last2 = -2;
    EXPECT_TRUE(resampler.SyncNextData(0, 1, first1, last1, first2, last2));
    EXPECT_EQ(2, first1);
    EXPECT_EQ(3, last1);
    EXPECT_EQ(0, first2);
    EXPECT_EQ(0, last2);
    EXPECT_EQ(0, clock.SleptMs()) << "no wait";
}

// A camera ring that the data thread reads while the camera thread keeps writing: the oldest index it reads
// has already left the ring by the time the record is fetched.
class LaggingFirstRing : public CDataVectorBuffer {
public:
    int GetFirst() const override
    {
        const int first = CDataVectorBuffer::GetFirst();
        return first > 0 ? first - 1 : first;
    }
};

TEST_F(KmResamplerTest, AWrappedCameraRingLosingItsOldestRecordWhileReadDoesNotFailTheMeasurement)
{
    LaggingFirstRing ring;
    ring.Init(new chaintest::WideRecord[4], 4, true, bench.camera1.buffer.GetInfo());
    for (int64_t count : {900, 950, 980, 995, 1010, 1030}) {  // six records into four slots
        const int index = ring.Reserve();
        std::memcpy(ring.Get(index)->GetDataAt(chaintest::CameraOffsets::kIndex), &count, sizeof count);
        ring.Commit(index);
    }
    resampler.SetVnxDataBuffer(&ring, 1);
    resampler.Start();
    Cards({1000, 1050});
    Profiles(bench.camera2, {900});
    int first1 = -2, last1 = -2, first2 = -2, last2 = -2;
    EXPECT_TRUE(resampler.SyncNextData(0, 1, first1, last1, first2, last2));
    EXPECT_EQ(4, first1);
    EXPECT_EQ(5, last1);
}

// A camera ring that its camera thread goes on filling while the data thread reads it: one new profile,
// ahead of the card, every few reads, so that a range found at the ring's oldest end leaves it while the
// record is being made.
class CameraFillingWhileRead : public CDataVectorBuffer {
public:
    explicit CameraFillingWhileRead(CDataVectorInfo* layout) { Init(new chaintest::WideRecord[4], 4, true, layout); }
    void Append(int64_t count)
    {
        const int index = Reserve();
        CDataVector* profile = CDataVectorBuffer::Get(index);
        std::memcpy(profile->GetDataAt(chaintest::CameraOffsets::kIndex), &count, sizeof count);
        for (int point = 0; point < 4; ++point) {
            const auto value = static_cast<int16_t>(count / 10);
            std::memcpy(profile->GetDataAt(chaintest::CameraOffsets::kProfile + 2 * point), &value, sizeof value);
        }
        Commit(index);
    }
    void FillEvery(int reads) { m_readsPerProfile = reads; }
    CDataVector* Get(int index) const override
    {
        if (m_readsPerProfile > 0 && ++m_reads % m_readsPerProfile == 0)
            const_cast<CameraFillingWhileRead*>(this)->Append(m_nextCount += 10);
        return CDataVectorBuffer::Get(index);
    }

private:
    int m_readsPerProfile = 0;
    mutable int m_reads = 0;
    mutable int64_t m_nextCount = 1000;
};

TEST_F(KmResamplerTest, ProfilesThatTheCameraOverwritesWhileARecordIsMadeNeverFailTheMeasurement)
{
    CameraFillingWhileRead ring(bench.camera1.buffer.GetInfo());
    for (int64_t count : {50, 150, 260, 270})
        ring.Append(count);
    resampler.SetVnxDataBuffer(&ring, 1);
    Profiles(bench.camera2, {100});
    resampler.Start();
    Cards({0, 100, 200, 250});
    ring.FillEvery(12);
    const bool made = resampler.Process();
    EXPECT_FALSE(log->Contains("TVKKmResampler::Process->Error"));
    ASSERT_TRUE(made);
    EXPECT_EQ(10, bench.Out<int16_t>(0, 56)) << "the profiles with counts 50 and 150, as the camera sent them";
}

// A card ring whose card thread delivers while the data thread makes a step, a burst of new samples at the last
// one's counts: right after each of the data thread's first looks at the ring's oldest sample, so that samples of
// the step's range leave the ring between the look and the record's making; or each time the data thread copies
// a range out of the ring (it looks at the ring's layout then), between its choice of the range and the copy.
class CardDeliveringWhileRead : public CDataVectorBuffer {
public:
    explicit CardDeliveringWhileRead(CDataVectorInfo* layout, int samples = 4)
    {
        Init(new chaintest::WideRecord[samples], samples, true, layout);
    }
    void Append(int64_t counts)
    {
        const int index = Reserve();
        CDataVector* sample = Get(index);
        std::memset(sample->GetData(), 0, static_cast<std::size_t>(sample->GetSize()));
        // The gauge reads the sample's index, so that a record tells which samples it holds.
        const auto gauge = static_cast<uint16_t>(index);
        std::memcpy(sample->GetDataAt(chaintest::CardOffsets::kGauge), &gauge, sizeof gauge);
        std::memcpy(sample->GetDataAt(chaintest::CardOffsets::kRight), &counts, sizeof counts);
        std::memcpy(sample->GetDataAt(chaintest::CardOffsets::kLeft), &counts, sizeof counts);
        Commit(index);
        m_lastCounts = counts;
    }
    void DeliverAfterLooks(int looks, int samples)
    {
        m_looksLeft = looks;
        m_burst = samples;
    }
    int GetFirst() const override
    {
        const int first = CDataVectorBuffer::GetFirst();
        if (m_looksLeft > 0) {
            --m_looksLeft;
            for (int sample = 0; sample < m_burst; ++sample)
                const_cast<CardDeliveringWhileRead*>(this)->Append(m_lastCounts);
        }
        return first;
    }
    void DeliverAtEachCopy(int samples) { m_copyBurst = samples; }
    void DeliverAtTheNextCopy(int samples)
    {
        m_copyBurst = samples;
        m_copyBurstOnce = true;
    }
    CDataVectorInfo* GetInfo() const override
    {
        for (int sample = 0; sample < m_copyBurst; ++sample)
            const_cast<CardDeliveringWhileRead*>(this)->Append(m_lastCounts);
        if (m_copyBurstOnce)
            m_copyBurst = 0;
        return CDataVectorBuffer::GetInfo();
    }

private:
    mutable int m_looksLeft = 0;
    int m_burst = 0;
    mutable int m_copyBurst = 0;
    bool m_copyBurstOnce = false;
    int64_t m_lastCounts = 0;
};

// Runs of the distance resampler reading a card ring (of eight samples unless said), full, whose last sample
// completes the first step, and whose card delivers a burst at each copy of a range out of its ring from then
// on (or at the next copy only).
class CardLappingEachCopy : public KmResamplerTest {
protected:
    static constexpr int kCardSamples = 8;
    struct LappedRun {
        explicit LappedRun(int cardSamples) : card{devices.card.buffer.GetInfo(), cardSamples} {}
        ResamplerBench devices{""};
        Poco::AutoPtr<CaptureChannel> log;
        CManualClock clock;
        OpenKmResampler distance{clock};
        CDomain domain;
        CardDeliveringWhileRead card;
        // The error that a Process call raised for the run; empty when none did.
        std::string error;
    };
    static std::unique_ptr<LappedRun> Run(int burst, int cardSamples = kCardSamples, bool atTheNextCopyOnly = false)
    {
        auto run = std::make_unique<LappedRun>(cardSamples);
        run->distance.SetLogger(&chaintest::CapturingLogger("KmResamplerLapTest", run->log));
        Wire(run->devices, run->distance, run->domain);
        run->distance.SetBrxDataBuffer(&run->card);
        for (int64_t count : {0, 100, 200, 250, 300}) {
            run->devices.AppendProfile(run->devices.camera1, count, 0);
            run->devices.AppendProfile(run->devices.camera2, count, 0);
        }
        run->distance.Start();
        run->card.Append(0);
        EXPECT_FALSE(run->distance.Process()) << "the first sample is the start of the track";
        for (int64_t counts : {50, 100, 150, 200, 200, 200, 250})
            run->card.Append(counts);
        if (atTheNextCopyOnly)
            run->card.DeliverAtTheNextCopy(burst);
        else
            run->card.DeliverAtEachCopy(burst);
        for (int call = 0; call < 3 && run->error.empty(); ++call) {
            try {
                run->distance.Process();
            } catch (const Poco::Exception& e) {
                run->error = e.displayText();
            }
        }
        return run;
    }
};

// Wherever the card's deliveries fall while a step is made, and however many samples they bring: the samples
// lost are told, the step's record is made from those still held, and the run goes on.
TEST_F(KmResamplerTest, CardSamplesThatLeaveTheRingWhileTheirStepIsMadeNeverFailTheMeasurement)
{
    for (int looks = 1; looks <= 3; ++looks)
        for (int burst : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(looks) + " deliveries of " + std::to_string(burst) + " samples");
            ResamplerBench devices{""};
            Poco::AutoPtr<CaptureChannel> captured;
            OpenKmResampler distance{clock};
            distance.SetLogger(&chaintest::CapturingLogger("KmResamplerCardTest", captured));
            CDomain distanceDomain;
            Wire(devices, distance, distanceDomain);
            CardDeliveringWhileRead card(devices.card.buffer.GetInfo());
            distance.SetBrxDataBuffer(&card);
            for (int64_t count : {0, 100, 200, 250, 300}) {
                devices.AppendProfile(devices.camera1, count, 0);
                devices.AppendProfile(devices.camera2, count, 0);
            }
            distance.Start();
            card.Append(0);
            EXPECT_FALSE(distance.Process()) << "the first sample is the start of the track";
            for (int64_t counts : {100, 200, 250})
                card.Append(counts);
            card.DeliverAfterLooks(looks, burst);
            bool made = false;
            for (int call = 0; call < 4 && !made; ++call)
                made = distance.Process();
            EXPECT_FALSE(captured->Contains("TVKKmResampler::Process->Error")) << "the run failed";
            EXPECT_TRUE(made) << "no record was made";
            EXPECT_EQ(0, devices.output.GetLast());
            ASSERT_EQ(1, devices.model.GetNotificationCount());
            EXPECT_EQ("Samples of BRX01 were lost: the processing fell behind the device.",
                      devices.model.GetNotification(0)->GetText());
        }
}

// The card delivers between the data thread's choice of each range and its copy: a step remade from the ring's
// oldest sample would lose it to the very next delivery every time. Remade from samples the card does not write
// next, the step is made while the card's burst stays within half its ring, the loss told; a burst that laps every
// range ends the run with an error that says the card outruns the processing, and by how far.
TEST_F(CardLappingEachCopy, AStepRemadeFromSamplesClearOfTheCardIsMadeWhileTheCardDelivers)
{
    for (int burst : {1, 2, kCardSamples / 2}) {
        SCOPED_TRACE(std::to_string(burst) + " samples delivered at each copy");
        const auto run = Run(burst);
        EXPECT_EQ("", run->error);
        EXPECT_FALSE(run->log->Contains("TVKKmResampler::Process->Error")) << "the run failed";
        EXPECT_EQ(0, run->devices.output.GetLast()) << "the step's record";
        ASSERT_EQ(1, run->devices.model.GetNotificationCount());
        EXPECT_EQ("Samples of BRX01 were lost: the processing fell behind the device.",
                  run->devices.model.GetNotification(0)->GetText());
    }
}

TEST_F(CardLappingEachCopy, ACardThatLapsEveryRemadeStepEndsTheRunSayingSo)
{
    const auto run = Run(kCardSamples);
    EXPECT_NE(std::string::npos, run->error.find("TVKKmResampler::TransferProcess - the card outruns the processing"))
        << run->error;
    EXPECT_TRUE(std::regex_search(run->error, std::regex("the processing is [0-9]+ samples behind the card")))
        << run->error;
    EXPECT_EQ(std::string::npos, run->error.find("invalid data handler")) << run->error;
    EXPECT_EQ(-1, run->devices.output.GetLast()) << "nothing committed";
}

namespace {

// The text the operator is told of the steps whose values are not their own; "" where none was told.
std::string LaterSampleNotice(const CDataModel& model)
{
    for (int i = 0; i < model.GetNotificationCount(); ++i) {
        const std::string text = model.GetNotification(i)->GetText();
        if (text.find("hold the values of card samples taken after them") != std::string::npos)
            return text;
    }
    return "";
}

}  // namespace

// A data thread a whole card ring behind: the card gives the samples of steps not yet made to newer ones. Each
// such step is made of the nearest samples the ring still holds after the gap, never of none: the steps that the
// first sample after the gap jumps over hold that sample, one made only once that sample has gone too holds a
// sample a few past the ring's oldest (not half a ring on), and the step after them its own samples. The operator
// is told the stretch whose values are not their own, in metres, once a step of its own follows it.
TEST_F(KmResamplerTest, StepsWhoseSamplesTheCardGaveAwayHoldTheNearestSamplesHeldAfterTheGap)
{
    constexpr int kRing = 64;
    ResamplerBench devices{"", kRing};
    Poco::AutoPtr<CaptureChannel> captured;
    OpenKmResampler distance{clock};
    distance.SetLogger(&chaintest::CapturingLogger("KmResamplerGapTest", captured));
    CDomain distanceDomain;
    Wire(devices, distance, distanceDomain);
    devices.AppendProfile(devices.camera1, 0, 0);
    devices.AppendProfile(devices.camera2, 0, 0);
    // Sample i reads gauge i; the track runs 10 cm a sample to 0.2 m, then 1 cm a sample.
    const auto deliverUpTo = [&](int last) {
        for (int sample = devices.card.buffer.GetLast() + 1; sample <= last; ++sample)
            devices.AppendCard(static_cast<uint16_t>(sample), 0, sample < 3 ? sample * 100 : 200 + (sample - 2) * 10);
    };
    distance.Start();
    deliverUpTo(2);
    EXPECT_FALSE(distance.Process());
    deliverUpTo(100);  // the ring holds 37 .. 100: sample 37 at 0.55 m is the first after the gap
    EXPECT_TRUE(distance.Process()) << "[0, 0.25) from sample 37; [0.25, 0.5) waits";
    deliverUpTo(110);  // the ring holds 47 .. 110: sample 37 went before the jumped-over step's turn
    EXPECT_TRUE(distance.Process());
    EXPECT_EQ("", LaterSampleNotice(devices.model)) << "told once the stretch ends";
    EXPECT_TRUE(distance.Process()) << "[0.5, 0.75) of its own samples 47 .. 56 (0.65 m to 0.74 m)";
    EXPECT_FALSE(captured->Contains("TVKKmResampler::Process->Error"));

    ASSERT_EQ(2, devices.output.GetLast());
    for (int record = 0; record <= 2; ++record)
        EXPECT_LE(1, devices.Out<int32_t>(record, 40)) << "record " << record << " holds no sample";
    EXPECT_EQ(37, devices.Out<uint16_t>(0, 44)) << "the first sample after the gap";
    const uint16_t remade = devices.Out<uint16_t>(1, 44);
    EXPECT_LE(47, remade) << "the ring's oldest was 47";
    EXPECT_GE(47 + 8, remade) << "a few samples past the ring's oldest, not metres";
    EXPECT_EQ(10, devices.Out<int32_t>(2, 40));
    EXPECT_EQ(51, devices.Out<uint16_t>(2, 44)) << "the mean of its own samples 47 .. 56";
    EXPECT_EQ("The steps from 0.00 m to 0.50 m (2 steps) hold the values of card samples taken after them: their own "
              "samples were lost.",
              LaterSampleNotice(devices.model));
    EXPECT_TRUE(captured->Contains("TVKKmResampler - the steps from 0.00 m to 0.50 m (2 steps) hold the card samples "
                                   "nearest after them"));
}

// The card laps a step's samples while the step is made: the step is made again of the nearest samples held after
// the gap, a few past the ring's oldest, and the stretch is told when the run stops. A step remade of some of its
// own samples still held is its own, and nothing more is told.
TEST_F(CardLappingEachCopy, AStepLappedWhileItIsMadeHoldsTheNearestSamplesHeldAndIsToldAtTheStop)
{
    struct Case {
        const char* legend;
        int burst;
        int firstHeld;
        const char* told;
    };
    for (const Case& c : {Case{"every sample of the step lapped", 64, 8 + 8,
                               "The steps from 0.00 m to 0.25 m (1 step) hold the values of card samples taken after "
                               "them: their own samples were lost."},
                          Case{"the step's first samples lapped, its last one held", 59, 6, ""}}) {
        SCOPED_TRACE(c.legend);
        // The step's samples 0 .. 6 are copied out of a ring of 64 while the card delivers.
        const auto run = Run(c.burst, 64, true);
        EXPECT_EQ("", run->error);
        const ResamplerBench& devices = run->devices;
        ASSERT_EQ(0, devices.output.GetLast());
        EXPECT_EQ(c.firstHeld, devices.Out<uint16_t>(0, 44) - (devices.Out<int32_t>(0, 40) - 1) / 2)
            << "the first sample the step holds";
        run->distance.Stop();
        EXPECT_EQ(c.told, LaterSampleNotice(devices.model));
    }
}

// A camera that holds no profile taken while the trolley travelled a step's card samples ends the step in words
// that say why: the camera has sent none in this run, its first profile came after the step, or it gave the
// profiles of the step to newer ones before they were read; with how far the processing is behind the card.
TEST_F(KmResamplerTest, AStepThatACameraHoldsNoProfileOfFailsNamingTheCause)
{
    struct Case {
        const char* legend;
        std::vector<int64_t> profiles;
        const char* text;
    };
    for (const Case& c :
         {Case{"no profile yet", {},
               "TVKKmResampler::SyncNextData::VNX01First - invalid handler: VNX01 holds no profile taken while the "
               "trolley travelled the step's card samples [0 - 1] (counts 0 - 100): it has sent none in this run; the "
               "processing is 1 samples behind the card"},
          Case{"first profile after the step", {5000, 5010},
               "TVKKmResampler::SyncNextData::Invalid sync indexes ....: VNX01 holds no profile taken while the "
               "trolley travelled the step's card samples [0 - 1] (counts 0 - 100): its first profile in this run was "
               "taken at count 5000, after them; the processing is 1 samples behind the card"},
          Case{"the profiles of the step given to newer ones", {0, 50, 100, 200, 300, 400, 500},
               "TVKKmResampler::SyncNextData::Invalid sync indexes ....: VNX01 holds no profile taken while the "
               "trolley travelled the step's card samples [0 - 1] (counts 0 - 100): it gave those taken then to newer "
               "ones before they were read (the oldest it holds was taken at count 200, a ring of 4 profiles); the "
               "processing is 1 samples behind the card"}}) {
        SCOPED_TRACE(c.legend);
        ResamplerBench devices{""};
        CManualClock waited;
        OpenKmResampler distance{waited};
        Poco::AutoPtr<CaptureChannel> captured;
        distance.SetLogger(&chaintest::CapturingLogger("KmResamplerCameraTest", captured));
        CDomain distanceDomain;
        Wire(devices, distance, distanceDomain);
        chaintest::DeviceRing camera(4, {chaintest::Field("index", chaintest::CameraOffsets::kIndex, RAW_INT64),
                                         chaintest::Field("prf", chaintest::CameraOffsets::kProfile, RAW_INT16, 4)});
        for (int64_t count : c.profiles)
            devices.AppendProfile(camera, count, 0);
        distance.SetVnxDataBuffer(&camera.buffer, 1);
        devices.AppendProfile(devices.camera2, 0, 0);
        distance.Start();
        for (int64_t counts : {0, 100, 250})
            devices.AppendCard(0, 0, counts);
        EXPECT_FALSE(distance.Process()) << "the failure is logged";
        EXPECT_EQ(c.text, MessageOf([&] { distance.Process(); })) << "the repeated creation reaches the domain";
    }
}

TEST_F(KmResamplerTest, CameraAheadOfTheCardIsWaitedForThenTheDomainFails)
{
    Profiles(bench.camera1, {5000});
    Profiles(bench.camera2, {100});
    resampler.Start();
    Cards({0, 100, 250});
    EXPECT_FALSE(resampler.Process()) << "the failure is logged";
    EXPECT_EQ(CTVKKmResampler::kSyncAttempts, clock.SleptMs()) << "250 attempts of 1 ms";
    EXPECT_TRUE(log->Contains("TVKKmResampler::SyncNextData::WaitForData 249: "));
    EXPECT_TRUE(log->Contains("TVKKmResampler::Process->Error :"));
    EXPECT_EQ(-1, bench.output.GetLast()) << "nothing committed";
    EXPECT_EQ(1, resampler.GetPendingDomains());
    const std::string unsynced = MessageOf([&] { resampler.Process(); });
    EXPECT_EQ(0u, unsynced.rfind("TVKKmResampler::SyncNextData::Invalid sync indexes ....", 0))
        << "the repeated creation reaches the domain: " << unsynced;

    CTVKKmResampler empty(clock);
    ResamplerBench other("");
    other.model.Configuration.Orientation = 1;
    other.model.SetVariable("WarnSpeed", 2.0, "m/s", 0);
    other.model.SetVariable("OverSpeed", 3.0, "m/s", 0);
    empty.Init(&other.model, &other.output);
    empty.SetBrxDataBuffer(&other.card.buffer);
    empty.SetVnxDataBuffer(&other.camera1.buffer, 1);
    empty.SetVnxDataBuffer(&other.camera2.buffer, 2);
    empty.SetGpsDataBuffer(&other.gps.buffer);
    empty.SetIrcSignals("lnl", "lnr");
    empty.SetResamplingMap(other.map);
    empty.SetResamplingParams("ln", "Equidistant", "m", "0.25");
    empty.Start();
    other.AppendCard(0);
    other.AppendCard(0, 0, 300);
    empty.Process();
    const std::string noProfile = MessageOf([&] { empty.Process(); });
    EXPECT_EQ(0u, noProfile.rfind("TVKKmResampler::SyncNextData::VNX01First - invalid handler", 0))
        << "a camera that never sent a record: " << noProfile;
}

TEST_F(KmResamplerTest, JumpOverDomainsMakesTheMissingRecordsOnePerCall)
{
    Profiles(bench.camera1, {0, 1000});
    Profiles(bench.camera2, {0, 1000});
    resampler.Start();
    Cards({0, 850});  // 0.85 m: 0.6 m beyond the end of [0, 0.25)
    EXPECT_TRUE(resampler.Process());
    EXPECT_EQ(2, resampler.GetPendingDomains());
    EXPECT_TRUE(resampler.Process());
    EXPECT_TRUE(resampler.Process());
    EXPECT_FALSE(resampler.Process());
    EXPECT_EQ(2, resampler.GetDomainsMissed());
    for (int record = 0; record < 3; ++record) {
        EXPECT_EQ(record * 0.25, bench.output.Get(record)->GetKey());
        EXPECT_EQ(1, bench.Out<int32_t>(record, 40)) << "each from the one crossing sample";
        EXPECT_EQ(850, bench.Out<uint16_t>(record, 44));
    }
    EXPECT_TRUE(log->Contains("TVKKmResampler::Domains missing : <0.00, 0.25) -> 0.85 - 3"));
}

// A data thread a whole card ring behind the card: the crossing sample of a jump leaves the ring before the
// missing domains' turn, and their records are made from the oldest sample still held. The samples lost are
// counted once each and the operator is told once.
TEST_F(KmResamplerTest, MissingDomainsWhoseSampleLeftTheCardRingAreStillMade)
{
    ResamplerBench smallRing{"", 4};
    CTVKKmResampler lagging{clock};
    CDomain laggingDomain;
    StartWithOneProfile(smallRing, lagging, laggingDomain);
    smallRing.AppendCard(0, 0, 0);
    smallRing.AppendCard(850, 0, 850);  // 0.85 m: three domains completed
    EXPECT_TRUE(lagging.Process());
    for (int more = 0; more < 4; ++more)
        smallRing.AppendCard(851, 0, 850);  // the ring of four moves past the crossing sample
    EXPECT_TRUE(lagging.Process());
    EXPECT_TRUE(lagging.Process());
    EXPECT_FALSE(lagging.Process());
    ASSERT_EQ(2, smallRing.output.GetLast());
    EXPECT_EQ(0.5, smallRing.output.Get(2)->GetKey());
    EXPECT_EQ(851, smallRing.Out<uint16_t>(2, 44)) << "the oldest sample held";
    ASSERT_EQ(1, smallRing.model.GetNotificationCount());
    EXPECT_EQ("Samples of BRX01 were lost: the processing fell behind the device.",
              smallRing.model.GetNotification(0)->GetText());
    EXPECT_NE(std::string::npos, smallRing.model.GetNotification(0)->GetTechnicalDetail().find(
                                     "records of BRX01 [1 - 1] were given to newer samples before they were read"))
        << smallRing.model.GetNotification(0)->GetTechnicalDetail();
}

// The distance and the point-measurement resampler both read the card's ring: samples that left it before
// either had read them are one loss of the run, told to the operator once and counted once.
TEST_F(KmResamplerTest, CardSamplesLostToBothCardReadersAreToldAndCountedOnce)
{
    ResamplerBench smallRing{"", 4};
    CTVKKmResampler distance{clock};
    CDomain distanceDomain;
    Wire(smallRing, distance, distanceDomain);
    CDataVectorBuffer pointOutput;
    ASSERT_TRUE(pointOutput.Init(new chaintest::WideRecord[2], 2, true, smallRing.output.GetInfo()));
    CTVKCntResampler point;
    CDomain pointDomain;
    chaintest::WireCounter(smallRing, point, pointDomain, pointOutput, "");
    smallRing.AppendProfile(smallRing.camera1, 0, 0);
    smallRing.AppendProfile(smallRing.camera2, 0, 0);
    distance.Start();
    point.Start();
    smallRing.AppendCard(0, 0, 0);
    distance.Process();
    point.Process();
    for (int more = 0; more < 6; ++more)
        smallRing.AppendCard(1, 0, 1);  // the ring of four holds samples 3 .. 6: 1 and 2 were never read
    distance.Process();
    point.Process();
    ASSERT_EQ(1, smallRing.model.GetNotificationCount());
    EXPECT_EQ("Samples of BRX01 were lost: the processing fell behind the device.",
              smallRing.model.GetNotification(0)->GetText());
    EXPECT_EQ(3, smallRing.model.LostDeviceRecords().GetCount("BRX01"))
        << "samples 0 (which the distance's step still needed), 1 and 2, each once";
}

TEST_F(KmResamplerTest, SlowTrolleyAggregatesTheLastFiftyOneSamples)
{
    Profiles(bench.camera1, {0});
    Profiles(bench.camera2, {0});
    resampler.Start();
    for (int64_t count = 0; count < 80; ++count)
        bench.AppendCard(static_cast<uint16_t>(count), 0, count);
    Cards({250});
    EXPECT_TRUE(resampler.Process());
    EXPECT_EQ(51, bench.Out<int32_t>(0, 40));
    EXPECT_EQ(54, bench.Out<uint16_t>(0, 44)) << "mean of samples 29 .. 79";
    EXPECT_TRUE(log->Contains("TVKKmResampler::Domain - Aligment BRX data (0 -> (29 - 79))"));
}

TEST_F(KmResamplerTest, PausedTravelIsNotCounted)
{
    Profiles(bench.camera1, {0});
    Profiles(bench.camera2, {0});
    TravelThenPause();
    EXPECT_EQ(0.1, bench.model.GetDistance()) << "frozen while paused";
    resampler.Resume();
    Cards({9000, 9100, 9160});  // continues from 0.1 m: 0.1, 0.2, 0.26
    EXPECT_EQ(1, Drain());
    EXPECT_DOUBLE_EQ(0.26, bench.model.GetDistance());
    EXPECT_EQ(3, bench.Out<int32_t>(0, 40)) << "the domain after Resume starts at the card's newest sample then";
}

// The data thread may resume with card samples it has not examined yet (it is still busy with earlier ones).
// Those samples come after the resume: the first domain starts at the last sample examined before it, as
// it does when every sample was examined, and never after the sample that completes it.
TEST_F(KmResamplerTest, ADomainCompletedByASampleThatWaitedAtResumeHoldsItsSamples)
{
    Profiles(bench.camera1, {0, 9300});
    Profiles(bench.camera2, {0, 9300});
    TravelThenPause();
    Cards({9000, 9200, 9300});  // not examined yet when the resume comes
    resampler.Resume();
    EXPECT_EQ(1, Drain());
    EXPECT_EQ(2, bench.Out<int32_t>(0, 40)) << "the paused sample 9000 and the one after it, 9000";
    EXPECT_EQ(9000, bench.Out<uint16_t>(0, 44));
}

// A data thread behind the card takes the operator's pause and resume seconds after the core accepted them: each
// takes effect at the card sample at which it was accepted. The samples before the pause's are travel, those from
// it to the resume's are frozen, and the track moves on from the resume's own sample: no later position is shifted.
TEST_F(KmResamplerTest, APauseAndAResumeTakenLateTakeEffectAtTheirOwnCardSamples)
{
    Profiles(bench.camera1, {0, 1300, 2300, 2400, 2560});
    Profiles(bench.camera2, {0, 1300, 2300, 2400, 2560});
    resampler.Start();
    Cards({0, 100, 200, 300, 1300});  // samples 0 .. 4: the pause was accepted at sample 3
    bench.model.CommandSamples().Note(SystemState::Pause, 3);
    resampler.Pause();
    Cards({2300, 2400, 2560});  // samples 5 .. 7: the resume was accepted at sample 5
    bench.model.CommandSamples().Note(SystemState::Resume, 5);
    resampler.Resume();
    EXPECT_EQ(1, Drain());
    EXPECT_DOUBLE_EQ(0.46, bench.model.GetDistance()) << "0.2 m at the pause, 0.26 m since the resume";
    EXPECT_EQ(2, bench.Out<int32_t>(0, 40)) << "the step [0, 0.25) of samples 4 .. 5: from the last one paused";
}

// A stop ends the run at the card sample before its own: the card samples on until its thread takes the stop, and
// those are not the run's. Samples of the run that the data thread did not reach before the stop closed the run are
// told, with the track from the end of the last step stored to the trolley's place at the stop and the samples taken
// since the track passed that end; a run that reached them all tells nothing.
TEST_F(KmResamplerTest, AStopEndsTheRunAtItsOwnCardSampleAndTellsWhatTheDataThreadDidNotReach)
{
    Profiles(bench.camera1, {0, 200, 300, 400});
    Profiles(bench.camera2, {0, 200, 300, 400});
    resampler.Start();
    Cards({0, 100, 200, 300, 400, 500});  // the stop was accepted at sample 4
    bench.model.CommandSamples().Note(SystemState::Stop, 4);
    EXPECT_EQ(1, Drain());
    EXPECT_DOUBLE_EQ(0.3, bench.model.GetDistance()) << "sample 3, the run's last";
    resampler.Stop();
    for (int i = 0; i < bench.model.GetNotificationCount(); ++i)
        ADD_FAILURE() << bench.model.GetNotification(i)->GetText();

    bench.model.CommandSamples().Clear();
    bench.card.buffer.Reset();
    Profiles(bench.camera1, {600, 700, 800});
    Profiles(bench.camera2, {600, 700, 800});
    resampler.Start();
    Cards({600, 700, 800, 900});  // samples 0 .. 3 of the next run, from 0 to 0.3 m
    EXPECT_EQ(1, Drain());
    Cards({1000, 1100, 1200, 1300});  // samples 4 .. 7, not examined: the stop was accepted at sample 7
    bench.model.CommandSamples().Note(SystemState::Stop, 7);
    resampler.Stop();
    ASSERT_EQ(1, bench.model.GetNotificationCount());
    // The step [0, 0.25) is stored; samples 3 .. 6 lie beyond it, sample 6 at 0.6 m.
    EXPECT_EQ("The measurement ends 0.35 m before the trolley's place at the stop: the last 4 card samples taken "
              "before the stop could not be processed in time and are not stored.",
              bench.model.GetNotification(0)->GetText());
}

TEST_F(KmResamplerTest, BackwardTravelSetsBackTrackingUntilTheTrackIsRegained)
{
    Profiles(bench.camera1, {0, 300});
    Profiles(bench.camera2, {0, 300});
    resampler.Start();
    Cards({0, 300});
    EXPECT_EQ(1, Drain());
    Cards({200});
    Drain();
    EXPECT_EQ("1", bench.model.GetVariableText("BackTracking"));
    EXPECT_TRUE(resampler.IsBacktracking());
    Cards({320});
    Drain();
    EXPECT_EQ("0", bench.model.GetVariableText("BackTracking"));
}

TEST_F(KmResamplerTest, NegativePositionsOfAMetreOrMoreAreReportedOnce)
{
    resampler.Start();
    Cards({0, -500, -1000, -1500});
    Drain();
    Cards({0, -1200});
    Drain();
    std::vector<std::string> reports;
    for (const std::string& line : log->Lines())
        if (line.find("Error: Negative IRC = ") == 0)
            reports.push_back(line);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("Error: Negative IRC = -1.000000 m", reports[0]);
    EXPECT_EQ("Error: Negative IRC = -1.200000 m", reports[1]);
}

TEST_F(KmResamplerTest, ManualStepModeTakesTheCounterTimesTheStep)
{
    ManualStepModel model;
    model.Configuration.Orientation = 1;
    model.SetVariable("WarnSpeed", 2.0, "m/s", 0);
    model.SetVariable("OverSpeed", 3.0, "m/s", 0);
    model.step = 6;
    resampler.Init(&model, &bench.output);
    resampler.Start();
    const int sample = bench.AppendCard(0, 0, 99999);
    EXPECT_EQ(1.5, resampler.CalibIRCValue(bench.card.buffer.Get(sample))) << "6 steps of 0.25 m, whatever the counts";
}

TEST_F(KmResamplerTest, SpeedSupervisionWarnsAndStopsAboveItsLimits)
{
    bench.model.SetVariable("BRX01ResamplingFreq", 250.0, "Hz", 3);
    resampler.SetFrequencyConstant("BRX01ResamplingFreq");
    bench.model.SetVariable("WarnSpeed", 2.0, "m/s", 0);  // 31.25 samples per domain
    bench.model.SetVariable("OverSpeed", 2.4, "m/s", 0);  // 26.04 samples per domain
    resampler.Start();
    for (int domain = 0; domain < 200; ++domain)
        resampler.CheckSpeed(25);  // 2.5 m/s
    EXPECT_FALSE(log->Contains("Speed Warning")) << "no decision before the 201st domain";
    resampler.CheckSpeed(25);
    EXPECT_TRUE(log->Contains("Speed Warning - Speed = 2.50 m/s, Limit = 2.00 m/s"));
    EXPECT_TRUE(log->Contains("Speed Over - Speed = 2.50 m/s, Limit = 2.40 m/s"));
    EXPECT_EQ("2", bench.model.GetVariableText("SpeedWarning"));
    EXPECT_EQ(SystemState::Error, bench.model.GetRequestedState());
    ASSERT_EQ(1, bench.model.GetNotificationCount());
    EXPECT_EQ("Error, speed is too high, the measurement must be finished!", bench.model.GetNotification(0)->GetText());
    EXPECT_TRUE(log->Contains("Speed Over : 25 = 5000 / 200 : ,25,25"));
    EXPECT_EQ(0, resampler.GetSpeedWindowCount()) << "the window fills again";

    resampler.Resume();
    for (int domain = 0; domain < 201; ++domain)
        resampler.CheckSpeed(28);  // 2.23 m/s: above WarnSpeed only
    EXPECT_EQ("1", bench.model.GetVariableText("SpeedWarning"));
    resampler.CheckSpeed(200);
    for (int domain = 0; domain < 200; ++domain)
        resampler.CheckSpeed(40);  // 1.56 m/s
    EXPECT_EQ("0", bench.model.GetVariableText("SpeedWarning"));
}

TEST_F(KmResamplerTest, BothWheelCalibrationsAreRequired)
{
    resampler.SetIrcSignals("lnl", "nowhere");
    EXPECT_EQ("TVKKmResampler::CalibInit - incorrect resampling signal - source data",
              MessageOf([&] { resampler.Start(); }));
    resampler.SetIrcSignalPairs("lnl", "lnl", "lnr", "stop");
    EXPECT_EQ("TVKKmResampler::CalibInit - incorrect resampling signal - calibration data: the wheel encoder "
              "Signal='stop' (Channel='BRX01_distop_001') has no calibration in the configuration (its channel is of "
              "mode None there, or not listed)",
              MessageOf([&] { resampler.Start(); }));
    resampler.SetIrcSignals("lnl", "lnr");
    bench.model.Variables.Clear();
    EXPECT_EQ("DataModel - Request undefined variable/contant = 'WarnSpeed'", MessageOf([&] { resampler.Start(); }));
}

TEST_F(KmResamplerTest, GuiOnlineRecordsAreCommittedWithoutWrittenRanges)
{
    CDataVectorBuffer gui;
    gui.Init(new chaintest::WideRecord[4], 4, true, bench.output.GetInfo());
    resampler.SetGuiDataBuffer(&gui);
    EXPECT_EQ("TVKKmResampler::SetGuiDataBuffer - invalid GUI data buffer",
              MessageOf([&] { resampler.SetGuiDataBuffer(nullptr); }));
    Profiles(bench.camera1, {0});
    Profiles(bench.camera2, {0});
    resampler.Start();
    Cards({0, 40});
    resampler.TransferGuiData(1, 5);
    ASSERT_EQ(0, gui.GetLast());
    EXPECT_EQ(5, gui.Get(0)->GetTag());
    uint16_t gauge = 0;
    std::memcpy(&gauge, gui.Get(0)->GetDataAt(44), sizeof(gauge));
    EXPECT_EQ(40, gauge) << "the one card sample";
    EXPECT_EQ(-1, bench.output.GetLast()) << "the main buffer is not touched";
    EXPECT_EQ(-1, gui.GetState()->GetTo(gui.GetState()->IndexOf("gauge")));
}

TEST_F(KmResamplerTest, LimitsThatStopEveryRunAreWarnedOfAtStart)
{
    // 0.25 m x 250 Hz / 51 samples: the supervision never computes a speed below 1.2255 m/s. The over-speed
    // test runs only while the warning test holds, so every run stops only when both limits lie below that.
    struct Case {
        const char* legend;
        double warnSpeed;
        double overSpeed;
        bool warned;
    };
    const Case cases[] = {
        {"both limits below the floor stop every run", 1.0, 1.2, true},
        {"a warning limit above the over-speed one, both below the floor, stops every run", 1.2, 0.5, true},
        {"an over-speed limit below the floor stops only runs above the warning speed", 2.0, 1.2, false},
        {"OverSpeed 1 km/h with WarnSpeed 5 km/h stops only runs above 5 km/h", 5.0 / 3.6, 1.0 / 3.6, false},
        {"a warning limit below the floor alone stops nothing", 1.0, 1.23, false},
        {"limits just above the floor can be kept", 1.23, 1.23, false},
        {"the shipped limits of 5 and 7.2 km/h", 5.0 / 3.6, 2.0, false},
    };
    bench.model.SetVariable("BRX01ResamplingFreq", 250.0, "Hz", 3);
    resampler.SetFrequencyConstant("BRX01ResamplingFreq");
    const auto warnings = [&] {
        int count = 0;
        for (const std::string& line : log->Lines())
            count += line.find("TVKKmResampler::InitSpeedCheck - WarnSpeed = ") == 0 ? 1 : 0;
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        bench.model.ClearNotifications();
        const int before = warnings();
        bench.model.SetVariable("WarnSpeed", c.warnSpeed, "m/s", 0);
        bench.model.SetVariable("OverSpeed", c.overSpeed, "m/s", 0);
        resampler.Start();
        EXPECT_EQ(c.warned ? 1 : 0, warnings() - before);
        ASSERT_EQ(c.warned ? 1 : 0, bench.model.GetNotificationCount());
        if (!c.warned)
            continue;
        // A run at the lowest computable speed is stopped once the window is full, as the warning says.
        for (int domain = 0; domain < CTVKKmResampler::kSpeedWindowDomains; ++domain)
            resampler.CheckSpeed(51);
        ASSERT_EQ(1, bench.model.GetNotificationCount());
        resampler.CheckSpeed(51);
        ASSERT_EQ(2, bench.model.GetNotificationCount());
        EXPECT_EQ("Error, speed is too high, the measurement must be finished!",
                  bench.model.GetNotification(1)->GetText());
    }
    EXPECT_TRUE(log->Contains("TVKKmResampler::InitSpeedCheck - WarnSpeed = 1.00 m/s, OverSpeed = 1.20 m/s, lowest "
                              "computable speed = 1.23 m/s: the speed supervision will stop every measurement after "
                              "200 steps"));
    bench.model.SetVariable("WarnSpeed", 1.0, "m/s", 0);
    bench.model.SetVariable("OverSpeed", 1.2, "m/s", 0);
    bench.model.ClearNotifications();
    resampler.Resume();
    ASSERT_EQ(1, bench.model.GetNotificationCount()) << "a resumed run is warned again";
    EXPECT_EQ(kNotificationWarning, bench.model.GetNotification(0)->GetType());
    EXPECT_EQ("Warning, the speed limit is below the lowest speed the supervision computes, every measurement "
              "will stop after 200 steps!",
              bench.model.GetNotification(0)->GetText());
}

TEST_F(KmResamplerTest, AWalkingTrolleyAtTheShippedLimitsNeverTrips)
{
    // The shipped card samples at 250 Hz and one count is 4 mm: 62.5 samples per 0.25 m step at 1 m/s, of
    // which a domain aggregates 51.
    bench.model.SetVariable("BRX01ResamplingFreq", 250.0, "Hz", 3);
    resampler.SetFrequencyConstant("BRX01ResamplingFreq");
    bench.model.SetVariable("WarnSpeed", 5.0 / 3.6, "m/s", 0);
    bench.model.SetVariable("OverSpeed", 2.0, "m/s", 0);
    resampler.Start();
    for (int domain = 0; domain < 1000; ++domain)
        resampler.CheckSpeed(51);
    EXPECT_EQ("0", bench.model.GetVariableText("SpeedWarning"));
    EXPECT_NE(SystemState::Error, bench.model.GetRequestedState());
    EXPECT_EQ(0, bench.model.GetNotificationCount());
}

TEST_F(KmResamplerTest, CountsPastSixteenBitsKeepTheTrackGrowing)
{
    // The simulated card writes its sample index as both wheel counts; a run that has made 65,536 samples
    // goes on along the track instead of jumping back to where it started.
    Profiles(bench.camera1, {0});
    Profiles(bench.camera2, {0});
    resampler.Start();
    ASSERT_TRUE(bench.card.buffer.Restart(64999));  // the ring now holds sample 64999, the first examined
    bench.card.Write<int64_t>(64999, chaintest::CardOffsets::kRight, 64999);
    bench.card.Write<int64_t>(64999, chaintest::CardOffsets::kLeft, 64999);
    double previous = -1.0;
    for (int64_t count = 65000; count <= 70000; ++count) {
        bench.AppendCard(0, 0, count);
        if (count % 100 != 0)
            continue;
        Drain();
        ASSERT_GT(bench.model.GetDistance(), previous) << count;
        previous = bench.model.GetDistance();
    }
    EXPECT_DOUBLE_EQ(5.001, bench.model.GetDistance()) << "5,001 counts of 1 mm";
    EXPECT_EQ(20, resampler.GetDomainsCreated());
}

TEST_F(KmResamplerTest, ASlowedDataThreadCatchesUpWithTheSameRecords)
{
    // 100 mm per card sample and every 37th sample 700 mm more, cameras stamping every count the card
    // reaches: two or three samples per step, and now and then a jump over whole steps.
    const auto deliver = [](ResamplerBench& devices, int64_t count) {
        devices.AppendProfile(devices.camera1, count, static_cast<int16_t>(count / 10));
        devices.AppendProfile(devices.camera2, count, static_cast<int16_t>(count / 10));
        devices.AppendCard(static_cast<uint16_t>(count), 0, count);
    };
    constexpr int kSamples = 200;
    const auto countOf = [](int sample) { return int64_t{100} * sample + int64_t{700} * (sample / 37); };

    ResamplerBench unhurriedDevices{""};
    CManualClock unhurriedClock;
    CTVKKmResampler unhurried{unhurriedClock};
    CDomain unhurriedDomain;
    Wire(unhurriedDevices, unhurried, unhurriedDomain);
    unhurried.Start();
    for (int sample = 0; sample < kSamples; ++sample) {
        deliver(unhurriedDevices, countOf(sample));
        while (unhurriedDomain.Process()) {
        }
    }

    resampler.Start();
    for (int sample = 0; sample < kSamples; ++sample)
        deliver(bench, countOf(sample));
    EXPECT_TRUE(domain.Process());
    EXPECT_EQ(CDomain::kMaxRecordsPerProcess - 1, bench.output.GetLast()) << "one call is bounded";
    while (domain.Process()) {
    }
    ASSERT_EQ(unhurriedDevices.output.GetLast(), bench.output.GetLast());
    ASSERT_GT(bench.output.GetLast(), CDomain::kMaxRecordsPerProcess);
    for (int record = 0; record <= bench.output.GetLast(); ++record) {
        const CDataVector* slowed = bench.output.Get(record);
        const CDataVector* reference = unhurriedDevices.output.Get(record);
        ASSERT_EQ(reference->GetKey(), slowed->GetKey()) << record;
        ASSERT_EQ(0, std::memcmp(reference->GetData(), slowed->GetData(), static_cast<size_t>(slowed->GetSize())))
            << "record " << record;
    }
    EXPECT_EQ(unhurried.GetDomainsMissed(), resampler.GetDomainsMissed());
    EXPECT_GT(resampler.GetDomainsMissed(), 0) << "the jumps are made in the same call as well";
}

// A start that failed before the measurement began stops a resampler that never started: it has no run to
// report (the time since its clock's zero would read as the run's time).
TEST_F(KmResamplerTest, AStopWithoutAStartReportsNothingAndAStoppedRunOnlyOnce)
{
    resampler.Stop();
    EXPECT_TRUE(log->Lines().empty());
    resampler.Start();
    resampler.Stop();
    resampler.Stop();
    int reports = 0;
    for (const std::string& line : log->Lines())
        reports += line.find("TVKKmResampler : Domains : ") == 0 ? 1 : 0;
    EXPECT_EQ(1, reports);
}

// A pause that comes before the data thread examined the run's first sample loses nothing: the samples it finds
// at the resume make the first step of their own, and no stretch of later samples is told.
TEST_F(KmResamplerTest, APauseBeforeTheFirstSampleWasExaminedLosesNothing)
{
    Profiles(bench.camera1, {0, 300});
    Profiles(bench.camera2, {0, 300});
    resampler.Start();
    resampler.Pause();
    Cards({0, 100, 200, 250, 300});  // not examined yet when the resume comes
    resampler.Resume();
    EXPECT_EQ(1, Drain());
    EXPECT_EQ(3, bench.Out<int32_t>(0, 40)) << "[0, 0.25) of its own samples 0, 100 and 200";
    EXPECT_EQ(100, bench.Out<uint16_t>(0, 44));
    resampler.Stop();
    EXPECT_EQ(0, bench.model.GetNotificationCount());
}

// A camera that holds no profile of a step fails the step naming the camera's cause, also when the card's ring goes
// round under the step while the camera is waited for: only a range the card gave away is made again.
TEST_F(KmResamplerTest, ACameraFaultWhileTheCardLapsTheStepKeepsTheCamerasCause)
{
    ResamplerBench devices{"", 16};
    // The card goes on delivering while the data thread waits for the camera.
    class CardDeliveringClock : public CClock {
    public:
        explicit CardDeliveringClock(ResamplerBench& bench) : m_bench(bench) {}
        int64_t NowMs() const override { return m_now; }
        void SleepMs(int64_t ms) override
        {
            m_now += ms;
            m_bench.AppendCard(0, 0, 250);
        }

    private:
        ResamplerBench& m_bench;
        int64_t m_now = 0;
    } delivering(devices);
    OpenKmResampler distance{delivering};
    Poco::AutoPtr<CaptureChannel> captured;
    distance.SetLogger(&chaintest::CapturingLogger("KmResamplerCameraLapTest", captured));
    CDomain distanceDomain;
    Wire(devices, distance, distanceDomain);
    devices.AppendProfile(devices.camera1, 5000, 0);  // every profile taken after the step
    devices.AppendProfile(devices.camera2, 0, 0);
    distance.Start();
    for (int64_t counts : {0, 100, 250})
        devices.AppendCard(0, 0, counts);
    EXPECT_FALSE(distance.Process()) << "the failure is logged";
    const std::string failure = MessageOf([&] { distance.Process(); });
    EXPECT_EQ(0u, failure.find("TVKKmResampler::SyncNextData::Invalid sync indexes ....: VNX01 holds no profile taken "
                               "while the trolley travelled the step's card samples"))
        << failure;
    EXPECT_EQ(std::string::npos, failure.find("outruns")) << failure;
}

// A data thread a whole card ring behind loses the samples of the steps between to the card, and the first samples
// read after the gap complete them all at once. The card took the lost samples at its own frequency all the same:
// the speed supervision counts them for those steps, so a walking trolley is not stopped as too fast, and one that
// ran through the gap still is; also where the card laps the data thread again while it makes the gap's steps.
TEST_F(KmResamplerTest, StepsLostToTheCardAreTimedByTheSamplesTheCardTook)
{
    struct Case {
        const char* throughTheGap;
        int millimetresPerSample;  // at 250 Hz: 4 mm is 1 m/s, 20 mm 5 m/s
        bool lappedAgain;          // after 50 of the gap's steps were made
        bool stopped;
    };
    for (const Case& c : {Case{"walking", 4, false, false}, Case{"running", 20, false, true},
                          Case{"walking, lapped again", 4, true, false}}) {
        SCOPED_TRACE(c.throughTheGap);
        ResamplerBench devices{"", 64};
        Poco::AutoPtr<CaptureChannel> captured;
        OpenKmResampler distance{clock};
        distance.SetLogger(&chaintest::CapturingLogger("KmResamplerSpeedGapTest", captured));
        CDomain distanceDomain;
        Wire(devices, distance, distanceDomain);  // WarnSpeed 2 m/s, OverSpeed 3 m/s
        devices.model.SetVariable("BRX01ResamplingFreq", 250.0, "Hz", 3);
        distance.SetFrequencyConstant("BRX01ResamplingFreq");
        devices.AppendProfile(devices.camera1, 0, 0);
        devices.AppendProfile(devices.camera2, 0, 0);
        distance.Start();
        int64_t millimetres = 0;
        const auto travel = [&](int samples, int perSample, bool read) {
            for (int sample = 0; sample < samples; ++sample) {
                devices.AppendCard(0, 0, millimetres);
                millimetres += perSample;
                while (read && distance.Process()) {
                }
            }
        };
        travel(100 * 63, 4, true);                                                  // 100 steps read at 1 m/s
        travel(250 * 250 / c.millimetresPerSample, c.millimetresPerSample, false);  // 250 steps the card laps
        if (c.lappedAgain) {
            travel(1, 4, false);
            for (int step = 0; step < 50; ++step)
                EXPECT_TRUE(distance.Process());
            travel(30 * 63, 4, false);
        }
        travel(10 * 63, 4, true);

        EXPECT_TRUE(captured->Contains("TVKKmResampler::Domains missing"));
        EXPECT_EQ(c.stopped, captured->Contains("Speed Over - Speed = "));
        EXPECT_EQ(c.stopped, SystemState::Error == devices.model.GetRequestedState());
        EXPECT_EQ(c.stopped ? "2" : "0", devices.model.GetVariableText("SpeedWarning"));
    }
}

namespace {

// A processing chain that stands for whatever else happens while the data thread is inside its pass: at the pass's
// third step it runs what the test gives it (the operator's command accepted, the card going on).
class AtTheThirdStep : public CDataProcessorBase {
public:
    explicit AtTheThirdStep(std::function<void()> action) : m_action(std::move(action)) {}
    void Process() override
    {
        if (++m_steps == 3)
            m_action();
    }

private:
    std::function<void()> m_action;
    int m_steps = 0;
};

}  // namespace

// A data thread behind the card makes up to a pass's bound of steps before it turns to a new state. A pause the core
// accepted while the data thread was inside such a pass, the card gone on past the pause's sample, freezes the track
// at the pause's own sample all the same, and the track moves on from the resume's: no step is made of the travel in
// between, and no later position is shifted.
TEST_F(KmResamplerTest, APauseAcceptedInsideAPassOfTheDataThreadFreezesTheTrackAtItsOwnSample)
{
    const auto deliver = [this](int first, int last, int64_t countAtFirst) {
        for (int sample = first; sample <= last; ++sample) {
            const int64_t count = countAtFirst + 100 * (sample - first);
            Profiles(bench.camera1, {count});
            Profiles(bench.camera2, {count});
            Cards({count});
        }
    };
    CCommandSamples& commands = bench.model.CommandSamples();
    AtTheThirdStep pausing([&] {
        commands.Note(SystemState::Pause, 40);  // the card's next sample
        deliver(40, 99, 4000);                  // pushed on while paused
    });
    CDomain passing;
    passing.Init("TVK", &bench.model, &bench.output, &resampler, &pausing);
    passing.SetResamplingParams("ln", "Equidistant", "m", "0.25");
    resampler.Start();
    deliver(0, 39, 0);  // 3.9 m, the data thread held meanwhile
    EXPECT_TRUE(passing.Process());
    EXPECT_EQ(14, bench.output.GetLast()) << "the steps up to 3.75 m: the one the pause's place lies in waits";
    EXPECT_DOUBLE_EQ(3.9, bench.model.GetDistance());

    passing.Pause();  // the data thread takes the pause after its pass
    commands.Note(SystemState::Resume, 100);
    deliver(100, 139, 10000);
    passing.Resume();
    while (passing.Process()) {
    }
    EXPECT_DOUBLE_EQ(7.8, bench.model.GetDistance()) << "3.9 m at the pause and 3.9 m since the resume";
    EXPECT_EQ(30, bench.output.GetLast());
    for (int i = 0; i < bench.model.GetNotificationCount(); ++i)
        ADD_FAILURE() << bench.model.GetNotification(i)->GetText();
}

// A data thread a whole card ring behind finds the samples of a pause and of its resume given to newer ones before it
// read them: the pause still freezes the track where the wheels stood when it was accepted, and the track moves on
// from where they stood at the resume, from the counts each command noted with the card's newest record. The steps
// up to the pause's place are made of the nearest samples the ring holds, as every step in such a gap is; the
// operator is told where each command took effect. The same gap without a pause keeps every position true; with it,
// no later position is shifted either.
TEST_F(KmResamplerTest, APauseAndAResumeWhoseSamplesTheCardGaveAwayTakeEffectWhereTheWheelsStood)
{
    ResamplerBench smallRing{"", 16};
    CTVKKmResampler lagging{clock};
    CDomain laggingDomain;
    StartWithOneProfile(smallRing, lagging, laggingDomain);
    const auto deliver = [&](int first, int last, int64_t countAtFirst, int64_t perSample) {
        for (int sample = first; sample <= last; ++sample)
            smallRing.AppendCard(0, 0, countAtFirst + perSample * (sample - first));
    };
    CCommandSamples& commands = smallRing.model.CommandSamples();
    CCardSamplePositions& marks = smallRing.model.CardSamplePositions();
    deliver(0, 4, 0, 100);
    while (lagging.Process()) {
    }
    deliver(5, 9, 500, 100);  // the data thread falls behind from here on
    EXPECT_EQ(10, marks.NoteCommand(SystemState::Pause, commands));
    lagging.Pause();             // taken between two passes, its sample far ahead
    deliver(10, 24, 1000, 100);  // pushed on while paused, then standing
    deliver(25, 29, 2400, 0);
    EXPECT_EQ(30, marks.NoteCommand(SystemState::Resume, commands));
    lagging.Resume();
    deliver(30, 49, 2500, 100);  // the ring of 16 holds samples 34 .. 49
    while (lagging.Process()) {
    }
    EXPECT_DOUBLE_EQ(2.9, smallRing.model.GetDistance()) << "0.9 m at the pause and 2.0 m since the resume";
    EXPECT_EQ(10, smallRing.output.GetLast()) << "every step up to 2.75 m";
    std::vector<std::string> told;
    for (int i = 0; i < smallRing.model.GetNotificationCount(); ++i)
        told.push_back(smallRing.model.GetNotification(i)->GetText());
    const auto tells = [&](const std::string& text) {
        return std::find(told.begin(), told.end(), text) != told.end();
    };
    EXPECT_TRUE(tells("The pause was accepted at card sample 10, which the card gave to a newer sample before it was "
                      "read: the track freezes at 0.90 m, where the wheels stood when it was accepted."))
        << ::testing::PrintToString(told);
    EXPECT_TRUE(tells("The resume was accepted at card sample 30, which the card gave to a newer sample before it "
                      "was read: the track moves on from 0.90 m, where the wheels stood when it was accepted."))
        << ::testing::PrintToString(told);
}

// A data thread held at the run's start finds the run's first card samples given to newer ones before it read any:
// the track still starts where the wheels stood at the run's first sample (the card keeps its ring's first record),
// so no position is shifted; the lost samples and the steps made of later samples are told as in any other gap. A
// pause and a resume accepted in that stretch take effect where the wheels stood at each.
TEST_F(KmResamplerTest, ARunWhoseFirstSamplesTheCardGaveAwayStartsAtItsFirstSample)
{
    struct Case {
        const char* legend;
        bool pausedInTheGap;
        double distance;      // at the newest sample, 4.9 m on the wheels
        double pausedTravel;  // the wheels' travel the track does not count
        int firstOwnStep;     // the steps before it are made of later samples
        int stepsMade;
        std::vector<std::string> told;
        int newest = 49;  // the card's newest sample when the data thread first reads
    };
    const std::string lost = "Samples of BRX01 were lost: the processing fell behind the device.";
    const std::vector<Case> cases = {
        // The ring of 16 still holds the run's first sample: nothing was lost, and nothing is told.
        {"the first sample read", false, 1.2, 0.0, 0, 4, {}, 12},
        {"no command in the gap", false, 4.9, 0.0, 13, 19,
         {lost, "The steps from 0.00 m to 3.25 m (13 steps) hold the values of card samples taken after them: their "
                "own samples were lost."}},
        // Paused at sample 9 (0.9 m), moving on from sample 29, 2.0 m of the wheels later.
        {"a pause and its resume in the gap", true, 2.9, 2.0, 5, 11,
         {lost,
          "The pause was accepted at card sample 10, which the card gave to a newer sample before it was read: the "
          "track freezes at 0.90 m, where the wheels stood when it was accepted.",
          "The resume was accepted at card sample 30, which the card gave to a newer sample before it was read: the "
          "track moves on from 0.90 m, where the wheels stood when it was accepted.",
          "The steps from 0.00 m to 1.25 m (5 steps) hold the values of card samples taken after them: their own "
          "samples were lost."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ResamplerBench smallRing{"", 16};
        CTVKKmResampler lagging{clock};
        CDomain laggingDomain;
        StartWithOneProfile(smallRing, lagging, laggingDomain);
        CCommandSamples& commands = smallRing.model.CommandSamples();
        CCardSamplePositions& marks = smallRing.model.CardSamplePositions();
        const auto deliver = [&](int first, int last) {  // 0.1 m a sample, also while paused
            for (int sample = first; sample <= std::min(last, c.newest); ++sample)
                smallRing.AppendCard(0, 0, 100 * sample);
        };
        deliver(0, 9);
        if (c.pausedInTheGap) {
            EXPECT_EQ(10, marks.NoteCommand(SystemState::Pause, commands));
            lagging.Pause();
        }
        deliver(10, 29);
        if (c.pausedInTheGap) {
            EXPECT_EQ(30, marks.NoteCommand(SystemState::Resume, commands));
            lagging.Resume();
        }
        deliver(30, 49);  // the ring of 16 holds samples 34 .. 49: the data thread reads none before
        while (lagging.Process()) {
        }
        EXPECT_DOUBLE_EQ(c.distance, smallRing.model.GetDistance());
        ASSERT_EQ(c.stepsMade - 1, smallRing.output.GetLast());
        for (int step = c.firstOwnStep; step < c.stepsMade; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const double start = smallRing.Out<double>(step, 0);
            EXPECT_DOUBLE_EQ(0.25 * step, start);
            const double track = smallRing.Out<double>(step, 16) - c.pausedTravel;
            EXPECT_TRUE(track >= start - 1e-9 && track < start + 0.25) << "its own samples, at " << track << " m";
        }
        lagging.Stop();
        std::vector<std::string> told;
        for (int i = 0; i < smallRing.model.GetNotificationCount(); ++i)
            told.push_back(smallRing.model.GetNotification(i)->GetText());
        EXPECT_EQ(c.told, told);
    }
}

// An operator's event is stored before its place is known, so that a crash keeps it: until then it stands where the
// trolley was at its card sample, as the distance resampler gives that sample's counts, whether it has examined the
// sample yet or not and whether the card gave it away unread: from the ring while it holds the sample, else from the
// card's newest record noted with the event, through the run's origin and the pauses and resumes before it.
TEST_F(KmResamplerTest, AnEventsPlaceIsWhereTheTrolleyWasAtItsCardSampleBeforeAndAfterItIsExamined)
{
    ResamplerBench smallRing{"", 16};
    CTVKKmResampler lagging{clock};
    CDomain laggingDomain;
    StartWithOneProfile(smallRing, lagging, laggingDomain);
    CCommandSamples& commands = smallRing.model.CommandSamples();
    CCardSamplePositions& marks = smallRing.model.CardSamplePositions();
    const auto deliver = [&](int first, int last) {  // 0.1 m a sample, also while paused
        for (int sample = first; sample <= last; ++sample)
            smallRing.AppendCard(0, 0, 100 * sample);
    };
    std::vector<int> sent;
    sent.push_back(marks.AskForTheNext(smallRing.card.buffer));  // the run's first sample, before the card noted any
    deliver(0, 9);
    sent.push_back(marks.AskForTheNext(smallRing.card.buffer));  // at 0.9 m
    deliver(10, 19);
    marks.NoteCommand(SystemState::Pause, commands);  // frozen at 1.9 m
    lagging.Pause();
    deliver(20, 24);
    sent.push_back(marks.AskForTheNext(smallRing.card.buffer));  // paused
    deliver(25, 29);
    marks.NoteCommand(SystemState::Resume, commands);  // the track moves on from 2.9 m on the wheels
    lagging.Resume();
    deliver(30, 34);
    sent.push_back(marks.AskForTheNext(smallRing.card.buffer));  // sample 35, at 2.5 m once the ring holds it
    deliver(35, 49);  // the ring of 16 holds 34 .. 49: only the last event's sample is still held
    ASSERT_EQ((std::vector<int>{0, 10, 25, 35}), sent);
    const auto places = [&] {
        std::vector<double> metres;
        for (int sample : sent) {
            double place = -1.0;
            EXPECT_TRUE(marks.WhereTheTrolleyWas(sample, place)) << "sample " << sample;
            metres.push_back(std::round(place * 100.0) / 100.0);
        }
        return metres;
    };
    EXPECT_EQ((std::vector<double>{0.0, 0.9, 1.9, 2.5}), places()) << "none examined yet";
    while (lagging.Process()) {
    }
    EXPECT_DOUBLE_EQ(3.9, smallRing.model.GetDistance());
    EXPECT_EQ((std::vector<double>{0.0, 0.9, 1.9, 2.5}), places())
        << "the first three given away unread, the last examined";
}

// A stop whose catch-up was cut short tells what the run does not store: the card samples taken while the trolley
// was measured since the track passed the end of the last step stored, and the track from there to the trolley's
// place at the stop, not the samples taken while it was paused (whether the data thread had taken the pause or not),
// and also where the data thread had examined no sample of the run at all. The track ends where the wheels stood when
// the stop was accepted, also where the card's ring no longer holds the run's last samples. Here the step [0, 0.25)
// is stored, passed at sample 3.
TEST_F(KmResamplerTest, AStopTellsTheUnreachedSamplesTakenWhileMeasuringAndNotThoseOfAPause)
{
    struct Case {
        const char* legend;
        std::vector<std::pair<SystemState, int>> commandsAt;  // noted once the card delivered samples 0 .. at - 1
        int examinedUpTo;                                     // -1: none examined
        const char* told;                                     // empty: nothing told
        int cardRing = 1024;
    };
    const std::vector<Case> cases = {
        {"a pause accepted among the samples not reached", {{SystemState::Pause, 10}, {SystemState::Stop, 20}}, 3,
         "The measurement ends 0.65 m before the trolley's place at the stop: 7 card samples taken while measuring "
         "before the stop could not be processed in time and are not stored (the 10 taken while paused store nothing "
         "in any case)."},
        {"paused over every sample not reached", {{SystemState::Pause, 4}, {SystemState::Stop, 20}}, 3, ""},
        // The track freezes at sample 5 (0.5 m) and moves on from the resume's own sample 12 (1.2 m on the wheels):
        // 0.25 m before the pause and 0.7 m after the resume.
        {"a pause and its resume among them",
         {{SystemState::Pause, 6}, {SystemState::Resume, 12}, {SystemState::Stop, 20}}, 3,
         "The measurement ends 0.95 m before the trolley's place at the stop: 11 card samples taken while measuring "
         "before the stop could not be processed in time and are not stored (the 6 taken while paused store nothing "
         "in any case)."},
        {"no sample of the run examined", {{SystemState::Stop, 6}}, -1,
         "The measurement ends 0.50 m before the trolley's place at the stop: the last 6 card samples taken before "
         "the stop could not be processed in time and are not stored."},
        // From 0.25 m, passed at sample 3, to 1.9 m at sample 19, the card's newest when the stop was accepted; the
        // ring of 16 holds 21 .. 36 by the stop.
        {"the run's last samples given away", {{SystemState::Stop, 20}}, 3,
         "The measurement ends 1.65 m before the trolley's place at the stop: the last 17 card samples taken before "
         "the stop could not be processed in time and are not stored.",
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ResamplerBench devices{"", c.cardRing};
        CTVKKmResampler distance{clock};
        CDomain distanceDomain;
        StartWithOneProfile(devices, distance, distanceDomain);
        int delivered = 0;
        const auto deliverUpTo = [&](int last) {
            for (; delivered <= last; ++delivered)
                devices.AppendCard(0, 0, 100 * delivered);  // 0.1 m a sample, whether paused or not
        };
        deliverUpTo(c.examinedUpTo);
        while (c.examinedUpTo >= 0 && distance.Process()) {
        }
        for (const auto& [command, at] : c.commandsAt) {
            deliverUpTo(at - 1);
            EXPECT_EQ(at, devices.model.CardSamplePositions().NoteCommand(command, devices.model.CommandSamples()));
        }
        deliverUpTo(delivered + 16);  // the card samples on until its thread takes the stop
        distance.Stop();
        std::vector<std::string> told;
        for (int i = 0; i < devices.model.GetNotificationCount(); ++i)
            told.push_back(devices.model.GetNotification(i)->GetText());
        EXPECT_EQ(std::string(c.told).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told}, told);
    }
}

namespace {

// The texts the operator was told, in order.
std::vector<std::string> ToldTexts(const CDataModel& model)
{
    std::vector<std::string> told;
    for (int i = 0; i < model.GetNotificationCount(); ++i)
        told.push_back(model.GetNotification(i)->GetText());
    return told;
}

}  // namespace

// A data thread a whole card ring behind finds a pause accepted among the samples the card gave away, still in force
// when it reads the first sample after them: the track freezes where the wheels stood when the pause was accepted,
// and the steps up to that place are made of the samples read in the pause. None of them holds its own samples, and
// every one lies in the stretch told, at the run's start and mid-run alike, and also where the place lies more steps
// beyond the last sample examined than one sample completes at once: those are made in the pause as well.
TEST_F(KmResamplerTest, StepsUpToAPauseInsideAStretchTheCardGaveAwayLieInAToldStretch)
{
    struct Case {
        const char* legend;
        int examinedUpTo;        // -1: the data thread reads nothing before the gap
        int64_t gapMillimetres;  // each sample's travel from sample 5 on, until the pause
        int pausedAt;            // the card's next sample when the pause was accepted
        int stepsMade;
        std::vector<std::string> told;
    };
    const std::string lost = "Samples of BRX01 were lost: the processing fell behind the device.";
    const auto pause = [](int sample, const char* metres) {
        return Poco::format("The pause was accepted at card sample %d, which the card gave to a newer sample before it "
                            "was read: the track freezes at %s m, where the wheels stood when it was accepted.",
                            sample, std::string(metres));
    };
    const auto stretch = [](const char* where) {
        return "The steps " + std::string(where) +
               " hold the values of card samples taken after them: their own samples were lost.";
    };
    const std::vector<Case> cases = {
        {"at the run's start", -1, 100, 10, 3, {lost, pause(10, "0.90"), stretch("from 0.00 m to 0.75 m (3 steps)")}},
        {"mid-run", 4, 100, 10, 3, {lost, pause(10, "0.90"), stretch("from 0.25 m to 0.75 m (2 steps)")}},
        // 40.4 m: 160 steps beyond the step the last sample examined lies in.
        {"160 steps beyond the last sample examined", 4, 1000, 45, 161,
         {lost, pause(45, "40.40"), stretch("from 0.25 m to 40.25 m (160 steps)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ResamplerBench smallRing{"", 16};
        CTVKKmResampler lagging{clock};
        CDomain laggingDomain;
        StartWithOneProfile(smallRing, lagging, laggingDomain);
        int64_t millimetres = 0;
        int delivered = 0;
        const auto deliverUpTo = [&](int last) {  // the wheels go on in the pause as well
            for (; delivered <= last; ++delivered) {
                smallRing.AppendCard(0, 0, millimetres);
                millimetres += delivered < 4 || delivered >= c.pausedAt - 1 ? 100 : c.gapMillimetres;
            }
        };
        deliverUpTo(c.examinedUpTo);
        while (c.examinedUpTo >= 0 && lagging.Process()) {
        }
        deliverUpTo(c.pausedAt - 1);
        EXPECT_EQ(c.pausedAt, smallRing.model.CardSamplePositions().NoteCommand(SystemState::Pause,
                                                                                 smallRing.model.CommandSamples()));
        lagging.Pause();
        deliverUpTo(c.pausedAt + 34);  // the ring of 16 holds the last 16: the pause's sample went unread
        while (lagging.Process()) {
        }
        EXPECT_EQ(c.stepsMade - 1, smallRing.output.GetLast()) << "every step up to the frozen place, in the pause";
        lagging.Stop();
        EXPECT_EQ(c.told, ToldTexts(smallRing.model));
    }
}

// A stop whose catch-up was cut short, with steps still to make: steps pending after a jump over several, steps past
// the most one sample completes at once (also where a pause froze the track beyond them), and card samples not
// reached. The operator is told the track from the end of the folder's last stored step to the trolley's place at the
// stop, and the card samples taken since the track passed that end.
TEST_F(KmResamplerTest, ACutStopTellsTheTrackFromTheLastStoredStepToTheTrolleysPlace)
{
    struct Case {
        const char* legend;
        std::vector<std::pair<int, int64_t>> travel;  // (before sample, millimetres each sample on), in order
        int examinedUpTo;          // read before the data thread falls behind
        int cardNewest;            // when it reads again
        int pausedAt;              // -1: no pause
        int stoppedAt;
        int processCalls;          // then; -1: until nothing more is made
        int stepsStored;
        const char* told;
    };
    const std::vector<Case> cases = {
        // Sample 5 at 1.5 m jumps over five steps; two are made. The trolley stands at 1.7 m at the stop.
        {"steps pending after a jump", {{4, 100}, {5, 1100}, {9, 100}}, 4, 10, -1, 8, 2, 3,
         "The measurement ends 0.95 m before the trolley's place at the stop: the last 3 card samples taken before the "
         "stop could not be processed in time and are not stored."},
        // Sample 5 at 40.4 m completes 127 steps at once, to 32.0 m; the stop comes before a later sample makes more.
        {"steps past the most one sample completes", {{4, 100}, {5, 40000}, {9, 100}}, 4, 10, -1, 10, 127, 128,
         "The measurement ends 8.80 m before the trolley's place at the stop: the last 5 card samples taken before the "
         "stop could not be processed in time and are not stored."},
        // The card gave samples 5 .. 48 away; the pause froze the track at 40.4 m, and the first sample read in the
        // pause, the run's last, made the steps to 32.0 m. The track passed 32.0 m at sample 40 (by the card's pace
        // through the gap).
        {"a pause beyond them", {{4, 100}, {44, 1000}, {70, 100}}, 4, 64, 45, 50, -1, 128,
         "The measurement ends 8.40 m before the trolley's place at the stop: 5 card samples taken while measuring "
         "before the stop could not be processed in time and are not stored (the 5 taken while paused store nothing "
         "in any case)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ResamplerBench smallRing{"", 16};
        CTVKKmResampler lagging{clock};
        CDomain laggingDomain;
        StartWithOneProfile(smallRing, lagging, laggingDomain);
        int64_t millimetres = 0;
        int delivered = 0;
        const auto deliverUpTo = [&](int last) {
            for (; delivered <= last; ++delivered) {
                smallRing.AppendCard(0, 0, millimetres);
                for (const auto& [before, perSample] : c.travel)
                    if (delivered < before) {
                        millimetres += perSample;
                        break;
                    }
            }
        };
        deliverUpTo(c.examinedUpTo);
        while (lagging.Process()) {
        }
        if (c.pausedAt >= 0) {
            deliverUpTo(c.pausedAt - 1);
            smallRing.model.CardSamplePositions().NoteCommand(SystemState::Pause, smallRing.model.CommandSamples());
            lagging.Pause();
        }
        deliverUpTo(c.cardNewest);  // the card samples on until its thread takes the stop
        smallRing.model.CommandSamples().Note(SystemState::Stop, c.stoppedAt);
        for (int call = 0; c.processCalls < 0 || call < c.processCalls; ++call)
            if (!lagging.Process())
                break;
        EXPECT_EQ(c.stepsStored - 1, smallRing.output.GetLast());
        lagging.Stop();
        const std::vector<std::string> told = ToldTexts(smallRing.model);
        EXPECT_NE(told.end(), std::find(told.begin(), told.end(), c.told)) << ::testing::PrintToString(told);
    }
}
