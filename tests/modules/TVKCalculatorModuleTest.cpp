// Track calculator: the formulas of the track quantities, checked on numbers worked out by hand, and the
// NaN of a blocked laser reaching exactly the outputs that use that side's reading.
#include "ModuleFixture.h"

#include "modules/TVKCalculatorModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using chaintest::ExceptionOf;
using chaintest::TempDataFolder;
using moduletest::ModuleModel;
using moduletest::ProfileRing;

namespace {

// Position carries the meaning here: entries 0 to 7 are the inputs, 8 to 14 the outputs. SetUp
// hands the names to SetSignals by position and Out uses a slot number as an index, so an added
// signal must stand at the index equal to its slot, both here and in that call.
const char* const kNames[] = {"PowerGaugeLeft",   "PowerAlignmentMiddle", "pPlinthTopLeft",  "pPlinthSideLeft",
                              "pPlinthSideRight", "pGuideGrooveSide",     "pGuideGrooveWidth", "pCantZY",
                              "PlinthGapLeft",    "PlinthGapRight",       "PlinthCant",      "GuideGrooveRight",
                              "GuideGrooveLeft",  "PowerGauge",           "VK"};

// The fixture stops after Init and leaves Start to the tests, so a test can still swap the
// constant's name or set the dump variable first.
class CalculatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kNames)
            signals.push_back(model.Add(name, VALUE_FLOAT64));
        // The ring is built from the model, so it is created only after the loop has added the
        // signals; that is why it is a pointer and not a plain member.
        ring = std::make_unique<ProfileRing>(4, model);
        model.SetVariable("NominalPowerGauge", 1000.0, "mm", 0);
        module.SetSignals(kNames[0], kNames[1], kNames[2], kNames[3], kNames[4], kNames[5], kNames[6], kNames[7],
                          kNames[8], kNames[9], kNames[10], kNames[11], kNames[12], kNames[13], kNames[14]);
        module.SetConstants("NominalPowerGauge");
        module.Init(&model, &ring->buffer);
    }
    // Fills one record from index 0 upwards. The tests pass eight values, which stops just before
    // the outputs, so whatever is read from those later came from Process.
    void PutInputs(int record, const std::vector<double>& inputs)
    {
        for (size_t i = 0; i < inputs.size(); ++i)
            ring->PutOne(record, signals[i], inputs[i]);
    }
    double Out(int record, int slot) const { return ring->GetOne(record, signals[static_cast<size_t>(slot)]); }

    // Members are destroyed in reverse order: the module goes first, then the ring and the model
    // whose addresses Init received, and the folder under the model last.
    TempDataFolder folder;
    ModuleModel model{folder.Root()};
    std::vector<CSignal*> signals;
    std::unique_ptr<ProfileRing> ring;
    CTVKCalculatorModule module;
};

TEST_F(CalculatorTest, TrackQuantitiesFromTheSensors)
{
    module.Start();
    EXPECT_DOUBLE_EQ(1.0, module.GetNominalGauge()) << "the constant in its base unit";
    // G, M, T, SL, SR, GS, GW, C
    PutInputs(0, {0.8, 0.05, 0.3, 0.02, 0.04, 0.2, 0.1, 0.35});
    module.Process();
    // With G 0.8 and M 0.05 the gauge is 0.8 - 0.05 = 0.75. The left groove agrees with 1.0 + 0.75
    // - 0.2 - 0.1 = 1.45, the 1.0 being the nominal gauge. These checks allow a few units of
    // rounding in the last place.
    EXPECT_DOUBLE_EQ(0.75, Out(0, CTVKCalculatorModule::kPowerGauge));
    EXPECT_DOUBLE_EQ(0.15, Out(0, CTVKCalculatorModule::kGuideGrooveRight));
    EXPECT_DOUBLE_EQ(1.45, Out(0, CTVKCalculatorModule::kGuideGrooveLeft));
    // Left gap: 0.8 + 0.02 = 0.82. Right gap: 0.04 - 0.05 = -0.01, so a negative gap is passed on
    // and not clamped to zero.
    EXPECT_DOUBLE_EQ(0.82, Out(0, CTVKCalculatorModule::kPlinthGapLeft));
    EXPECT_DOUBLE_EQ(-0.01, Out(0, CTVKCalculatorModule::kPlinthGapRight));
    // Exact comparison works because the expected value is the same subtraction in doubles, C - T;
    // a literal 0.05 could differ in the last bits.
    EXPECT_EQ(0.35 - 0.3, Out(0, CTVKCalculatorModule::kPlinthCant));
    EXPECT_EQ(0.3, Out(0, CTVKCalculatorModule::kVK));
    // Runs over the output slots only. The pair holds the first and last record written, so (0, 0)
    // means that record 0 alone was produced.
    for (int slot = CTVKCalculatorModule::kPlinthGapLeft; slot < CTVKCalculatorModule::kSlotCount; ++slot)
        EXPECT_EQ(std::make_pair(0, 0), ring->Written(signals[static_cast<size_t>(slot)]));
}

TEST_F(CalculatorTest, ABlockedSideMakesOnlyItsQuantitiesNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    module.Start();
    PutInputs(0, {nan, 0.05, 0.3, 0.02, 0.04, 0.2, 0.1, 0.35});
    // Record 0 loses the left reading and record 1 the middle alignment. Both are filled before
    // the single Process call, which therefore has to work through two records and keep their NaN
    // apart.
    PutInputs(1, {0.8, nan, 0.3, 0.02, 0.04, 0.2, 0.1, 0.35});
    module.Process();
    using C = CTVKCalculatorModule;
    // The gauge and the left groove depend on both readings, so they turn NaN in either record,
    // while each plinth gap follows just one of them.
    const struct {
        int record;
        C::Slot slot;
        bool nan;
    } rows[] = {
        {0, C::kPowerGauge, true},       {0, C::kPlinthGapLeft, true},  {0, C::kGuideGrooveLeft, true},
        {0, C::kPlinthGapRight, false},  {0, C::kGuideGrooveRight, false}, {0, C::kPlinthCant, false},
        {0, C::kVK, false},              {1, C::kPowerGauge, true},     {1, C::kPlinthGapRight, true},
        {1, C::kGuideGrooveRight, true}, {1, C::kGuideGrooveLeft, true}, {1, C::kPlinthGapLeft, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.nan, std::isnan(Out(row.record, row.slot))) << "record " << row.record << " slot " << row.slot;
}

TEST_F(CalculatorTest, UndefinedConstantFailsStart)
{
    // Replaces the name given in SetUp. The unknown name is accepted here and is looked up in
    // Start, which is where the exception is expected.
    module.SetConstants("NoSuchGauge");
    auto failure = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("TVKCalculatorModule::Start", failure->message());
    // The outer exception names the method that failed and the nested one carries the cause, so
    // both levels are checked.
    EXPECT_EQ("DataModel - Request undefined variable/contant = 'NoSuchGauge'", failure->nested()->message());
}

TEST_F(CalculatorTest, DumpLabelsTheBlockedInputsWithTheSensorNames)
{
    model.SetVariable("DumpTVKCalculatorModule", 1.0, "", 0);
    module.Start();
    PutInputs(0, {0.5, 0.25, 1, 2, 3, 4, 5, 6});
    module.Process();
    const std::string text = moduletest::ReadFile(model.GetTempDir() + "/TVKCalculatorModule_0000.dump");
    // Position 0 pins this text as the very start of the dump. The first two labels begin with p
    // although the connected signals are PowerGaugeLeft and PowerAlignmentMiddle, so the labels
    // are not taken from the signal names.
    EXPECT_EQ(0u, text.find("\n\n====================================\n== Constants\n"
                            "====================================\nNominalPowerGauge:1\n"
                            "\n\n====================================\n== Input\n"
                            "====================================\npPowerGaugeLeft:0.5\npPowerAlignmentMiddle:0.25\n"));
    // From the inputs above: 1 + 0.5 - 0.25 - 4 - 5 = -7.75 for the left groove, 0.5 - 0.25 = 0.25
    // for the gauge, and VK repeats the third input, 1.
    EXPECT_NE(std::string::npos, text.find("GuideGrooveLeft:-7.75\nPowerGauge:0.25\nVK:1\n"));
}

}  // namespace
