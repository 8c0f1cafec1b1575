/*
 * Checks how CDistance turns a travelled distance into a kilometre with the help of step records
 * in a small ring buffer. Each test starts with a fresh model, ring and distance object. The
 * object receives names in Init and looks them up in Start; after that AddStep writes records,
 * SetDistance and SetSample give the current position, and the getters show which record was used.
 * Failures are compared by their exact message text.
 */
#include "processing/ChainFixture.h"

#include "model/Distance.h"
#include "processing/Domain.h"
#include "processing/SignalDataAccessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using chaintest::ChainModel;
using chaintest::MessageOf;
using chaintest::RecordRing;

namespace {

// The trolley's set-up: domain "TVK" whose records carry the track position "ln" and the kilometre "km".
class DistanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        domain = model.AddDomain(std::make_unique<CDomain>());
        domain->Init("TVK", &model, &ring.buffer, nullptr, nullptr);
        domain->SetSegment(model.AddSegment("TVK"));
        model.SetVariable("StartKm", 1500.0, "m", kVariableRuntime);
        // Start reads the direction from this variable: with -1 the kilometre falls as the
        // distance grows.
        model.SetVariable("Kilometrage", -1.0, "", kVariableRuntime);
        // Init takes the names without looking them up, so a wrong name only shows in Start.
        distance.Init(&model, "TVK", "ln", "km", "StartKm", "Kilometrage");
        trackWriter.Init(&ring.buffer, ln);
        kmWriter.Init(&ring.buffer, km);
    }

    // Appends a step record with its track position and kilometre.
    void AddStep(double track, double kilometre)
    {
        // Both values must go to the index that Append returned, as a track and its kilometre are
        // read as a pair.
        const int index = ring.buffer.Append();
        trackWriter.Write(index, track);
        kmWriter.Write(index, kilometre);
    }

    ChainModel model;
    // The order of these members matters: the signals are created by the model above, and the ring
    // is built from both signals. Offsets 0 and 8 put the two 8-byte doubles side by side in a
    // record.
    CSignal* ln = model.AddSignal("ln", VALUE_FLOAT64, 0);
    CSignal* km = model.AddSignal("km", VALUE_FLOAT64, 8);
    RecordRing ring{4, {ln, km}};
    CDomain* domain = nullptr;
    CDistance distance;
    CSignalDataAccessor<double> trackWriter;
    CSignalDataAccessor<double> kmWriter;
};

}  // namespace

TEST_F(DistanceTest, KilometrageFollowsTheLastStep)
{
    distance.Start();
    EXPECT_EQ(1500.0, distance.GetStartKm());
    EXPECT_EQ(-1.0, distance.GetDirection());
    EXPECT_EQ("TVK", distance.GetSegmentName());

    // Before any sample and any record: start km and track 0, so distance x direction + start km.
    distance.SetDistance(3.0);
    EXPECT_EQ(1500.0, distance.GetKmAtSample());
    EXPECT_EQ(0.0, distance.GetTrackAtSample());
    EXPECT_EQ(1497.0, distance.GetKilometrage());

    // The expected kilometrage is kmAtSample + direction x (distance - trackAtSample), with
    // direction -1. Sample 4 reads record 3: 2000 - (12 - 10) = 1998. Samples -1 and 0 have no
    // record before them, so the start km applies, but with the track of record 0: 1500 - (3 - 1)
    // = 1498. If the record is not in the ring, start km and track 0 are used: 1500 - 12 = 1488.
    const struct {
        const char* legend;
        int sampleIndex;
        double distance;
        double kmAtSample;
        double trackAtSample;
        double kilometrage;
    } rows[] = {
        {"no sample yet: record 0 gives the track", -1, 3.0, 1500.0, 1.0, 1498.0},
        {"sample 0: track of record 0, no kilometre record", 0, 3.0, 1500.0, 1.0, 1498.0},
        {"last step at track 10, km 2000", 4, 12.0, 2000.0, 10.0, 1998.0},
        {"record 0 has left the ring", 1, 12.0, 1500.0, 0.0, 1488.0},
        {"sample beyond the newest record", 9, 12.0, 1500.0, 0.0, 1488.0},
    };
    AddStep(1.0, 1999.0);
    AddStep(2.0, 1999.25);
    AddStep(5.0, 1999.5);
    AddStep(10.0, 2000.0);  // record 3
    for (const auto& row : rows) {
        // The fifth step is added only at this row because it pushes out record 0, which the rows
        // before still read.
        if (std::string(row.legend) == "record 0 has left the ring")
            AddStep(11.0, 2001.0);  // the ring of 4 now holds 1 .. 4
        distance.SetDistance(row.distance);
        distance.SetSample(row.sampleIndex, row.distance);
        EXPECT_EQ(row.kmAtSample, distance.GetKmAtSample()) << row.legend;
        EXPECT_EQ(row.trackAtSample, distance.GetTrackAtSample()) << row.legend;
        EXPECT_EQ(row.kilometrage, distance.GetKilometrage()) << row.legend;
    }
    EXPECT_EQ(9, distance.GetSampleIndex());
    EXPECT_EQ(12.0, distance.GetSampleValue());
}

TEST_F(DistanceTest, EachMissingItemIsNamed)
{
    CDistance unset;
    EXPECT_EQ("CDistance::Start - distance object is not initialized!", MessageOf([&] { unset.Start(); }));
    EXPECT_EQ("CDistance::Init - invalid DataModel handler!",
              MessageOf([&] { unset.Init(nullptr, "TVK", "ln", "km", "StartKm", "Kilometrage"); }));

    // Each row has one wrong name and four valid ones, so the message shows which lookup failed.
    const struct {
        const char* domain;
        const char* track;
        const char* km;
        const char* startKm;
        const char* kilometrage;
        const char* message;
    } rows[] = {
        {"TVX", "ln", "km", "StartKm", "Kilometrage", "CDistance::Start - Domain='TVX' - unknown domain!"},
        {"TVK", "lx", "km", "StartKm", "Kilometrage", "CDistance::Start - Track signal='lx' - unknown signal!"},
        {"TVK", "ln", "kx", "StartKm", "Kilometrage", "CDistance::Start - KM signal='kx' - unknown signal!"},
        {"TVK", "ln", "km", "StartKx", "Kilometrage", "CDistance::Start - StartKM variable='StartKx' - unknown variable!"},
        {"TVK", "ln", "km", "StartKm", "Kilometrx",
         "CDistance::Start - Kilometrage variable='Kilometrx' - unknown variable!"},
    };
    for (const auto& row : rows) {
        CDistance keeper;
        keeper.Init(&model, row.domain, row.track, row.km, row.startKm, row.kilometrage);
        EXPECT_EQ(row.message, MessageOf([&] { keeper.Start(); }));
    }

    // The unknown domain ends Start before the start km is read, although the variable StartKm
    // exists with 1500.
    CDistance noDomain;
    noDomain.Init(&model, "TVX", "ln", "km", "StartKm", "Kilometrage");
    MessageOf([&] { noDomain.Start(); });
    EXPECT_EQ(nullptr, noDomain.GetDomain());
    EXPECT_EQ(1500.0, noDomain.GetKmAtSample() + 1500.0) << "nothing resolved: start km still 0";
}

TEST_F(DistanceTest, SignalsMustHoldDoubles)
{
    model.AddSignal("count", VALUE_INT32, 16);
    CDistance keeper;
    // The signal is found, so the lookup passes; the refusal comes from the accessor, and its
    // message leaves Start unchanged.
    keeper.Init(&model, "TVK", "count", "km", "StartKm", "Kilometrage");
    EXPECT_EQ("SignalDataAccessor::Init - invalid signal 'count' data type!", MessageOf([&] { keeper.Start(); }));
}

TEST_F(DistanceTest, DirectionIsTheIntegerPartOfKilometrage)
{
    // The fraction is cut off towards zero: -1.7 gives -1, where rounding down would give -2.
    const struct {
        double kilometrage;
        double direction;
    } rows[] = {{1.7, 1.0}, {-1.7, -1.0}, {1.0, 1.0}};
    for (const auto& row : rows) {
        model.SetVariableValue("Kilometrage", row.kilometrage);
        distance.Start();
        EXPECT_EQ(row.direction, distance.GetDirection()) << row.kilometrage;
    }
}

TEST_F(DistanceTest, ResetForgetsEverything)
{
    distance.Start();
    AddStep(1.0, 1999.0);
    distance.SetDistance(4.0);
    distance.SetSample(1, 4.0);
    distance.Clear();
    // Clear returns to the values of an unused object: sample index -1 and direction 1, not 0. The
    // names are gone as well, so Start fails as it does without an Init.
    EXPECT_EQ(-1, distance.GetSampleIndex());
    EXPECT_EQ(0.0, distance.GetDistance());
    EXPECT_EQ(1.0, distance.GetDirection());
    EXPECT_EQ(0.0, distance.GetKilometrage());
    EXPECT_EQ("", distance.GetDomainName());
    EXPECT_EQ("CDistance::Start - distance object is not initialized!", MessageOf([&] { distance.Start(); }));
}
