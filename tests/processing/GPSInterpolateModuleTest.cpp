/*
 * Checks that raw integer GPS values on ring records become degrees and metres in the same
 * records. The fixture binds the module to the ring by signal name, Fix appends raw records, and
 * Process or Stop converts the waiting ones. Start resolves the names, so wrong or missing signals
 * are reported there, before a record is touched.
 */
#include "GenericModuleFixture.h"

#include "processing/modules/GPSInterpolateModule.h"

#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using moduletest::StepRing;

namespace {

// Record layout: counter INT32 at 0, raw latitude, longitude, altitude INT64 at 8, 16, 24, and the three
// results FLOAT64 at 32, 40, 48.
class GPSInterpolateModuleTest : public ::testing::Test {
protected:
    GPSInterpolateModuleTest()
    {
        std::vector<CSignal*> signals = {model.AddSignal("GPSCnt", VALUE_INT32, 0),
                                         model.AddSignal("GPSLat", VALUE_INT64, 8),
                                         model.AddSignal("GPSLon", VALUE_INT64, 16),
                                         model.AddSignal("GPSAlt", VALUE_INT64, 24),
                                         model.AddSignal("Latitude", VALUE_FLOAT64, 32),
                                         model.AddSignal("Longitude", VALUE_FLOAT64, 40),
                                         model.AddSignal("Altitude", VALUE_FLOAT64, 48)};
        ring = std::make_unique<StepRing>(4, signals);
        module.SetSignals("GPSCnt", "GPSLat", "GPSLon", "GPSAlt", "Latitude", "Longitude", "Altitude");
        module.Init(&model, &ring->buffer);
    }

    // Appends a zeroed record and then copies the raw integers into it, because StepRing::Append
    // can store only doubles. Returns the record's index; the counter at offset 0 stays 0.
    int Fix(int64_t latitude, int64_t longitude, int64_t altitude)
    {
        const int index = ring->Append({});
        for (const auto& field : {std::make_pair(8, latitude), std::make_pair(16, longitude), std::make_pair(24, altitude)})
            std::memcpy(ring->buffer.Get(index)->GetDataAt(field.first), &field.second, sizeof(int64_t));
        return index;
    }

    // Members are destroyed in reverse order, so the module goes before the ring and the model
    // whose addresses it was given in Init.
    ChainModel model;
    std::unique_ptr<StepRing> ring;
    CGPSInterpolateModule module;
};

}  // namespace

TEST_F(GPSInterpolateModuleTest, ConvertsTheRawFixOfEveryRecord)
{
    module.Start();
    Fix(49123456000LL, -165432100000LL, 3125000000LL);
    Fix(0, 0, 0);
    module.Process();
    // The raw value holds degrees times 100 plus minutes, scaled by 10^7: 49123456000 is
    // 4912.3456, so 49 degrees and 12.3456 minutes, and 49 + 12.3456 / 60 = 49.20576.
    EXPECT_NEAR(49.20576, ring->Double(0, 32), 1e-12);
    EXPECT_NEAR(-165.72016666666667, ring->Double(0, 40), 1e-12);
    EXPECT_DOUBLE_EQ(312.5, ring->Double(0, 48));
    EXPECT_EQ(0.0, ring->Double(1, 32)) << "a record made before the first fix";
    EXPECT_EQ(0.0, ring->Double(1, 48));
    // Positions 4 and 6 are Latitude and Altitude in the order of the signal list. A reset record
    // already reads 0.0, so only these marks show that record 1 was really handled.
    EXPECT_EQ(1, ring->buffer.GetState()->GetTo(4));
    EXPECT_EQ(1, ring->buffer.GetState()->GetTo(6));

    Fix(49750000000LL, 0, 0);  // 49 degrees and 75 minutes: not validated
    // No Process runs after the third record, so its result proves that Stop converts what is
    // still waiting: 49 + 75 / 60 = 50.25.
    module.Stop();
    EXPECT_DOUBLE_EQ(50.25, ring->Double(2, 32));
}

TEST_F(GPSInterpolateModuleTest, NmeaDegreesTable)
{
    struct Case {
        int64_t raw;
        double degrees;
    };
    for (const Case& c : {Case{0, 0.0}, Case{1234567890LL, 1.0 + 23.4567890 / 60.0},
                          Case{-1234567890LL, -(1.0 + 23.4567890 / 60.0)}, Case{180000000000LL, 180.0}})
        EXPECT_NEAR(c.degrees, module.NmeaToDegrees(c.raw), 1e-12) << c.raw;
    // Altitude has the same 10^7 scale but no minutes part, and keeps its sign: -5000000 / 10^7 =
    // -0.5.
    EXPECT_DOUBLE_EQ(-0.5, module.RawToMetres(-5000000));
}

TEST_F(GPSInterpolateModuleTest, SignalsOfAnotherTypeRefuseTheStart)
{
    // Latitude exists but is FLOAT64, while the raw inputs are read as INT64.
    module.SetSignals("GPSCnt", "Latitude", "GPSLon", "GPSAlt", "Latitude", "Longitude", "Altitude");
    auto error = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("GPSInterpolator - Start - ", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("SignalDataAccessor::Init - invalid signal 'Latitude' data type!", error->nested()->message());

    // Height was never added to the model, so the nested message can only call the signal
    // 'unknown'.
    module.SetSignals("GPSCnt", "GPSLat", "GPSLon", "GPSAlt", "Latitude", "Longitude", "Height");
    error = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, error);
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("SignalDataAccessor::Init - invalid signal 'unknown' handler!", error->nested()->message());
}
