// Laser blocking: each side's flag decides alone whether that side's sensor readings pass or become NaN.
#include "ModuleFixture.h"

#include "modules/TVKLaserBlockModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "support/NotANumber.h"

using chaintest::TempDataFolder;
using moduletest::ModuleModel;
using moduletest::ProfileRing;

namespace {


// Wires ten signals to the module and stops before Start, so a test can still set the dump
// variable or replace the signal names.
class LaserBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module.SetSignals("LaserOffLeft", "pPowerGaugeLeft", "PowerGaugeLeft", "LaserOffRight", "pPowerAlignmentFront",
                          "PowerAlignmentFront", "pPowerAlignmentMiddle", "PowerAlignmentMiddle",
                          "pPowerAlignmentRear", "PowerAlignmentRear");
        module.Init(&model, &ring.buffer);
    }
    // Writes the six inputs of one record and leaves the four outputs alone. The flags stay signed
    // char to match the VALUE_INT8 signals; a wider type would not fit them.
    void Put(int record, signed char left, signed char right, double gauge, double front, double middle, double rear)
    {
        ring.PutOne(record, leftOff, left);
        ring.PutOne(record, rightOff, right);
        ring.PutOne(record, gaugeIn, gauge);
        ring.PutOne(record, frontIn, front);
        ring.PutOne(record, middleIn, middle);
        ring.PutOne(record, rearIn, rear);
    }

    // Initialisers run in declaration order: the folder gives the model its root, the signals are
    // added to the model, and the ring is then built from the complete model. Moving the ring
    // above the signals would build it from a model that does not have them yet.
    TempDataFolder folder;
    ModuleModel model{folder.Root()};
    CSignal* leftOff = model.Add("LaserOffLeft", VALUE_INT8);
    CSignal* gaugeIn = model.Add("pPowerGaugeLeft", VALUE_FLOAT64);
    CSignal* rightOff = model.Add("LaserOffRight", VALUE_INT8);
    CSignal* frontIn = model.Add("pPowerAlignmentFront", VALUE_FLOAT64);
    CSignal* middleIn = model.Add("pPowerAlignmentMiddle", VALUE_FLOAT64);
    CSignal* rearIn = model.Add("pPowerAlignmentRear", VALUE_FLOAT64);
    CSignal* gaugeOut = model.Add("PowerGaugeLeft", VALUE_FLOAT64);
    CSignal* frontOut = model.Add("PowerAlignmentFront", VALUE_FLOAT64);
    CSignal* middleOut = model.Add("PowerAlignmentMiddle", VALUE_FLOAT64);
    CSignal* rearOut = model.Add("PowerAlignmentRear", VALUE_FLOAT64);
    // Eight records are enough for the six table rows, which use one record each, so no row reuses
    // the place of an earlier one.
    ProfileRing ring{8, model};
    CTVKLaserBlockModule module;
};

TEST_F(LaserBlockTest, EachSidesFlagBlocksOnlyItsOwnReadings)
{
    const struct {
        const char* legend;
        signed char left;
        signed char right;
        double gauge;
        double front;
        // These two columns state whether the output is NaN, not whether the laser is off: in the
        // last row the left flag is 0 and the gauge is still expected as NaN, because its input
        // was.
        bool gaugeBlocked;
        bool alignmentBlocked;
    } rows[] = {
        {"both lasers on", 0, 0, 0.8, 0.01, false, false},
        {"left off", 1, 0, 0.8, 0.01, true, false},
        {"right off", 0, 1, 0.8, 0.01, false, true},
        {"flag 2 is off", 2, 0, 0.8, 0.01, true, false},
        {"flag -1 is off", 0, -1, 0.8, 0.01, false, true},
        {"NaN input copied as NaN", 0, 0, kNaN, 0.01, true, false},
    };
    module.Start();
    int record = 0;
    for (const auto& row : rows) {
        Put(record, row.left, row.right, row.gauge, row.front, 0.02, 0.03);
        // Process runs once per row, after just one new record, so the module has to carry on from
        // where the previous call ended.
        module.Process();
        EXPECT_EQ(row.gaugeBlocked, std::isnan(ring.GetOne(record, gaugeOut))) << row.legend;
        // NaN compares unequal to everything, itself included, so the value is compared only where
        // a number is expected.
        if (!row.gaugeBlocked) {
            EXPECT_EQ(row.gauge, ring.GetOne(record, gaugeOut)) << row.legend;
        }
        // The right flag governs three outputs at once. Front comes from the row, while middle and
        // rear are the constants given to Put; distinct values reveal swapped channels.
        for (const auto& [out, expected] : {std::make_pair(frontOut, row.front), std::make_pair(middleOut, 0.02),
                                            std::make_pair(rearOut, 0.03)}) {
            EXPECT_EQ(row.alignmentBlocked, std::isnan(ring.GetOne(record, out))) << row.legend;
            if (!row.alignmentBlocked) {
                EXPECT_EQ(expected, ring.GetOne(record, out)) << row.legend;
            }
        }
        EXPECT_EQ(row.left, ring.Get<signed char>(record, leftOff, 1)[0]) << "inputs stay as they were";
        ++record;
    }
    // The counter stands at 6 after the loop, so the expected range is records 0 to 5 for each of
    // the four outputs, blocked rows included: a NaN is written, not skipped.
    for (CSignal* out : {gaugeOut, frontOut, middleOut, rearOut})
        EXPECT_EQ(std::make_pair(0, record - 1), ring.Written(out));
}

TEST_F(LaserBlockTest, DumpCarriesTheFixedLabels)
{
    model.SetVariable("DumpTVKLaserBlockModule", 1.0, "", 0);
    module.Start();
    // Left is off and right is on, so one dump shows both cases: the gauge input 0.5 is still
    // printed beside its nan output, and the alignments appear as equal pairs. The values are
    // exact binary fractions and print without rounding digits.
    Put(0, 1, 0, 0.5, 0.25, 0.125, -1.5);
    module.Process();
    EXPECT_EQ("\n\n====================================\n== Input/Output\n====================================\n"
              "LaserOffLeft:1\npPowerGaugeLeft:0.5\nPowerGaugeLeft:nan\n\n\n"
              "LaserOffRight:0\npPowerAlignmentFront:0.25\nPowerAlignmentFront:0.25\n"
              "pPowerAlignmentMiddle:0.125\nPowerAlignmentMiddle:0.125\n"
              "pPowerAlignmentRear:-1.5\nPowerAlignmentRear:-1.5\n",
              moduletest::ReadFile(model.GetTempDir() + "/TVKLaserBlockModule_0000.dump"));
}

TEST_F(LaserBlockTest, MissingSignalAndPairAnswer)
{
    // The pair can be stored and read back before Start has run.
    module.SetPair(7, 9);
    EXPECT_EQ(7, module.GetPairFirst());
    EXPECT_EQ(9, module.GetPairSecond());
    // Repeats the names from SetUp except the last, which the model does not have. The new names
    // replace the old ones after Init, and the lookup fails in Start, not here.
    module.SetSignals("LaserOffLeft", "pPowerGaugeLeft", "PowerGaugeLeft", "LaserOffRight", "pPowerAlignmentFront",
                      "PowerAlignmentFront", "pPowerAlignmentMiddle", "PowerAlignmentMiddle", "pPowerAlignmentRear",
                      "Nowhere");
    auto failure = chaintest::ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("TVKLaserBlockModule::Start", failure->message());
    EXPECT_EQ("Invalid Signal='Nowhere'", failure->nested()->message());
}

}  // namespace
