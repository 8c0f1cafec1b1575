// Laser profile calibration against a profile table whose polynomials are plain (P_y = i, P_z = r), so
// every calibrated point can be worked out by hand: column i with range r lies at (i, r) rotated by alfa0
// and moved by (Y0, Z0).
#include "ModuleFixture.h"

#include "modules/VarnexProfileCalibratorModule.h"

#include <gtest/gtest.h>

#include <cmath>

using chaintest::ExceptionOf;
using chaintest::TempDataFolder;
using moduletest::ModuleModel;
using moduletest::ProfileRing;

namespace {

// Rows 0..9 multiply i^3, r^3, i^2 r, r^2 i, i^2, r^2, i r, i, r, 1.
const char* const kIdentityTable = "0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n1 0\n0 1\n0 0\n";

// Wires a calibrator to a temporary data folder, a model that holds its three signals and a small
// ring of records. Build prepares these, Start loads the calibration, and then Process or
// ProcessData turns the raw ranges at a ring index into points that are read back at the same
// index. A profile of n columns comes out as 2n values, the n Y values first and the n Z values
// after them, so column i is found at i and at n + i.
class ProfileCalibratorTest : public ::testing::Test {
protected:
    // Prepares everything up to Init but leaves Start to the test, so that a test can still change
    // signal names or model variables, or expect Start itself to fail. calibratedValues has to be
    // twice columns for Process to succeed.
    void Build(int columns, int calibratedValues, const std::string& table, double alfa0, double y0 = 0.0,
               double z0 = 0.0)
    {
        raw = model.AddRawProfile("pPowerProfileRight", columns, table, alfa0, y0, z0);
        laserOff = model.Add("LaserOffRight", VALUE_INT8);
        profile = model.Add("PowerProfileRight", VALUE_FLOAT64, calibratedValues);
        // The ring is made from the model after the three signals are in it, and it has to exist
        // before Init, which takes the address of its buffer.
        ring = std::make_unique<ProfileRing>(4, model);
        module.SetSignals("pPowerProfileRight", "PowerProfileRight", "LaserOffRight");
        module.Init(&model, &ring->buffer);
    }

    // The declaration order matters: the model is constructed from the folder's root, and the
    // module is handed pointers to the model and to the ring's buffer. Destruction runs backwards,
    // so the module goes first and the folder last.
    TempDataFolder folder;
    ModuleModel model{folder.Root()};
    CSignal* raw = nullptr;
    CSignal* laserOff = nullptr;
    CSignal* profile = nullptr;
    std::unique_ptr<ProfileRing> ring;
    CVarnexProfileCalibratorModule module;
};

TEST_F(ProfileCalibratorTest, ColumnsBecomeRotatedAndShiftedPointsAndMissingReadingsNaN)
{
    // Without rotation only the shift acts: column 5 with range 50 is the point (5, 50) and ends
    // at (5.5, 49.75).
    Build(8, 16, kIdentityTable, 0.0, 0.5, -0.25);
    module.Start();
    ring->Put<uint16_t>(0, raw, {10, 0, 20, 30, 40, 50, 100, 7});
    ring->PutOne<signed char>(0, laserOff, 0);
    module.Process();
    const auto values = ring->Get<double>(0, profile, 16);
    // With 8 columns the Y of column 5 is at index 5 and its Z at index 8 + 5 = 13.
    EXPECT_DOUBLE_EQ(0.5 + 5.0, values[5]);
    EXPECT_DOUBLE_EQ(-0.25 + 50.0, values[8 + 5]);
    EXPECT_DOUBLE_EQ(0.5 + 0.0, values[0]);
    EXPECT_DOUBLE_EQ(-0.25 + 10.0, values[8 + 0]);
    EXPECT_TRUE(std::isnan(values[1]) && std::isnan(values[8 + 1])) << "range 0 is no reading";
    EXPECT_DOUBLE_EQ(0.5 + 2.0, values[2]) << "neighbours of a missing column are unaffected";
    // Only index 0 was filled, so the calibrated signal may have been written from 0 to 0 and
    // nowhere else.
    EXPECT_EQ(std::make_pair(0, 0), ring->Written(profile));
}

TEST_F(ProfileCalibratorTest, AQuarterTurnSwapsTheAxes)
{
    // Turning (i, r) by alfa0 gives y = i cos - r sin and z = i sin + r cos. At a quarter turn
    // column 5 with range 100 therefore goes from (5, 100) to (-100, 5).
    Build(8, 16, kIdentityTable, M_PI / 2.0);
    module.Start();
    std::vector<double> y(8);
    std::vector<double> z(8);
    std::vector<uint16_t> rawValues(8, 1);
    rawValues[5] = 100;
    // Calls the calculation directly on plain arrays, so neither the ring nor the laser signal
    // takes part; only the calibration loaded by Start is needed.
    module.CalibrateProfile(rawValues.data(), 8, y.data(), z.data(), false);
    // A tolerance is needed because M_PI / 2 is rounded, which leaves its cosine near zero but not
    // equal to it.
    EXPECT_NEAR(-100.0, y[5], 1e-9);
    EXPECT_NEAR(5.0, z[5], 1e-9);
}

TEST_F(ProfileCalibratorTest, LaserOffBlanksTheWholeProfileWhateverTheFlagValue)
{
    Build(4, 8, kIdentityTable, 0.0);
    module.Start();
    // Any value other than zero counts as laser off, negative ones included; a comparison with 1
    // would let the flags 2 and -1 through.
    for (signed char flag : {1, 2, -1}) {
        // The raw ranges are all valid, so a NaN in the output can come only from the flag and not
        // from a missing reading.
        ring->Put<uint16_t>(0, raw, {1, 2, 3, 4});
        ring->PutOne<signed char>(0, laserOff, flag);
        ASSERT_TRUE(module.ProcessData(0));
        for (double value : ring->Get<double>(0, profile, 8))
            EXPECT_TRUE(std::isnan(value)) << "flag " << int(flag);
    }
}

TEST_F(ProfileCalibratorTest, TableLinesBeyondTheTenthAndBlankLinesChangeNothing)
{
    // The text starts with a blank line and an indented first row, and after the tenth row come
    // blank lines and two more number pairs. Blank lines must not count as rows, or each
    // coefficient would move to another monomial, and the pairs 5 5 and 7 7 must not reach the
    // polynomials.
    Build(4, 8, std::string("\n  ") + kIdentityTable + "\n\t 5 5 \n\n7 7\n", 0.0);
    module.Start();
    ring->Put<uint16_t>(0, raw, {1, 2, 3, 4});
    module.Process();
    const auto values = ring->Get<double>(0, profile, 8);
    // Column 3 with range 4 still maps to (3, 4), which shows that rows 7 and 8 kept their places.
    // The laser flag is not written in this test, so the result also relies on it reading as zero.
    EXPECT_DOUBLE_EQ(3.0, values[3]);
    EXPECT_DOUBLE_EQ(4.0, values[4 + 3]);
}

TEST_F(ProfileCalibratorTest, FullPolynomialMatchesTheMonomialOrder)
{
    // y coefficients 1..10 and z coefficients 10..1 for i^3, r^3, i^2 r, r^2 i, i^2, r^2, i r, i, r, 1.
    Build(4, 8, "1 10\n2 9\n3 8\n4 7\n5 6\n6 5\n7 4\n8 3\n9 2\n10 1\n", 0.0);
    module.Start();
    std::vector<double> y(4);
    std::vector<double> z(4);
    // Only column 2 is looked at. Its index 2 and range 3 differ, so that exchanging i and r in a
    // monomial changes the sum: i^2 r is 12 while r^2 i is 18.
    const std::vector<uint16_t> rawValues{1, 1, 3, 1};
    module.CalibrateProfile(rawValues.data(), 4, y.data(), z.data(), false);
    const double i = 2.0;
    const double r = 3.0;
    const double monomials[] = {i * i * i, r * r * r, i * i * r, r * r * i, i * i, r * r, i * r, i, r, 1.0};
    double py = 0.0;
    double pz = 0.0;
    // The sums come to 339 for y and 651 for z. With alfa0 and both offsets at zero these are the
    // calibrated coordinates themselves.
    for (int j = 0; j < 10; ++j) {
        py += (j + 1) * monomials[j];
        pz += (10 - j) * monomials[j];
    }
    EXPECT_DOUBLE_EQ(py, y[2]);
    EXPECT_DOUBLE_EQ(pz, z[2]);
}

TEST_F(ProfileCalibratorTest, MismatchedSizesFailNamingBothSignals)
{
    // 1536 columns need 3072 values, so 3070 is two short. Start accepts this; the sizes are
    // checked only when a profile is processed.
    Build(1536, 3070, kIdentityTable, 0.0);
    module.Start();
    ring->FillUpTo(0);
    auto failure = ExceptionOf([&] { module.Process(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("VarnexProfileCalibratorModule::Process", failure->message());
    const Poco::Exception* cause = failure->nested();
    // Walks down to the innermost exception, because the cause is wrapped in at least one outer
    // one and the test does not depend on how many layers lie between.
    while (cause != nullptr && cause->nested() != nullptr)
        cause = cause->nested();
    ASSERT_NE(nullptr, cause);
    EXPECT_EQ("Invalid data sizes Prf='pPowerProfileRight', Profile='PowerProfileRight'!", cause->message());
}

TEST_F(ProfileCalibratorTest, FullSizeProfilePasses)
{
    Build(1536, 3072, kIdentityTable, 0.0);
    module.Start();
    ring->Put<uint16_t>(0, raw, std::vector<uint16_t>(1536, 9));
    module.Process();
    // Index 1535 is the Y of the last column and 3071 = 1536 + 1535 its Z, so both ends of the
    // output's two halves are reached.
    EXPECT_DOUBLE_EQ(1535.0, ring->Get<double>(0, profile, 3072)[1535]);
    EXPECT_DOUBLE_EQ(9.0, ring->Get<double>(0, profile, 3072)[3071]);
}

TEST_F(ProfileCalibratorTest, BadCalibrationsFailAtStart)
{
    // Each row pairs a table text with the innermost message it must produce. The first two fail
    // while a line is parsed, the third only once the lines are counted, and the empty text stands
    // for a signal without any table.
    const struct {
        const char* legend;
        std::string table;
        std::string cause;
    } rows[] = {
        {"one field", "1\n", "CalibrationTypeProfil::ParseTab - invalid table format"},
        {"three fields", "1 2 3\n", "CalibrationTypeProfil::ParseTab - invalid table format"},
        {"nine lines", "0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n1 0\n0 1\n",
         "VarnexProfileCalibratorModule::LoadCalibration - profile table of 'pPowerProfileRight' has 9 lines, 10 "
         "needed!"},
        {"no profile table", "",
         "VarnexProfileCalibratorModule::LoadCalibration - signal 'pPowerProfileRight' has no profile table "
         "calibration!"},
    };
    for (const auto& row : rows) {
        // Each row gets its own folder, model, ring and module, so that a calibration or a failure
        // from one row can't influence the next.
        TempDataFolder otherFolder;
        ModuleModel otherModel(otherFolder.Root());
        otherModel.AddRawProfile("pPowerProfileRight", 4, row.table, 0.0, 0.0, 0.0);
        otherModel.Add("LaserOffRight", VALUE_INT8);
        otherModel.Add("PowerProfileRight", VALUE_FLOAT64, 8);
        ProfileRing otherRing(2, otherModel);
        CVarnexProfileCalibratorModule other;
        other.SetSignals("pPowerProfileRight", "PowerProfileRight", "LaserOffRight");
        other.Init(&otherModel, &otherRing.buffer);
        auto failure = ExceptionOf([&] { other.Start(); });
        ASSERT_NE(nullptr, failure) << row.legend;
        EXPECT_EQ("VarnexProfileCalibratorModule::Start", failure->message()) << row.legend;
        ASSERT_NE(nullptr, failure->nested()) << row.legend;
        EXPECT_EQ(row.cause, failure->nested()->message()) << row.legend;
        // A failed Start must not leave a partly loaded calibration behind that looks usable.
        EXPECT_FALSE(other.HasCalibration()) << row.legend;
    }
}

TEST_F(ProfileCalibratorTest, UnknownSignalIsRefusedByName)
{
    Build(4, 8, kIdentityTable, 0.0);
    // The name is replaced after Init and is still the one that counts, because the signals are
    // looked up by name in Start. The failure therefore comes from Start and not from SetSignals.
    module.SetSignals("pPowerProfileRight", "PowerProfileRight", "LaserOffNowhere");
    auto failure = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("Invalid Signal='LaserOffNowhere'", failure->nested()->message());
}

TEST_F(ProfileCalibratorTest, DumpListsEveryColumn)
{
    Build(2, 4, kIdentityTable, 0.0);
    // The dump is switched on by a model variable, set here before Start.
    model.SetVariable("DumpVarnexProfileCalibratorModule", 1.0, "", 0);
    module.Start();
    ring->FillUpTo(6);
    // Column 0 has range 0 and must appear as nan in both coordinates; column 1 with range 3
    // becomes (1, 3). Index 7 also gives the dump file the 0007 in its name.
    ring->Put<uint16_t>(7, raw, {0, 3});
    ring->PutOne<signed char>(7, laserOff, 0);
    ASSERT_TRUE(module.ProcessData(7));
    EXPECT_EQ("Input : pPrf     = pPowerProfileRight\n"
              "Input : LaserOff = LaserOffRight = 0\n"
              "Output: Profile  = PowerProfileRight\n"
              "=================================\n"
              "I\tpPrf\tProfile Y\tProfile Z\n"
              "0\t0\tnan\tnan\n"
              "1\t3\t1\t3\n",
              moduletest::ReadFile(model.GetTempDir() + "/VarnexProfileCalibratorModule_R_0007.dump"));
}

}  // namespace
