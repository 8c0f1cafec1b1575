// The wear calculator module on a straight vertical rail face (y = 1, z from 0.150 to 0.350 in 1 mm steps):
// its outputs as the analysis gives them, NaN for a profile without points, constants and dump file.
#include "ModuleFixture.h"

#include "modules/PowerWearingCalculatorModule.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include "support/NotANumber.h"

using chaintest::ExceptionOf;
using chaintest::TempDataFolder;
using moduletest::ModuleModel;
using moduletest::ProfileRing;

namespace {

// Both ends count: from 0.150 to 0.350 in steps of 0.001 there are 200 steps and so 201 points.
constexpr int kPoints = 201;

// Builds the split layout, first the y of every point and then every z. Point 40, for instance,
// has its y at index 40 and its z, 190 / 1000 = 0.19, at index 241.
std::vector<double> VerticalRail(double side)
{
    std::vector<double> values(2 * kPoints);
    for (int i = 0; i < kPoints; ++i) {
        values[static_cast<size_t>(i)] = side;
        values[static_cast<size_t>(kPoints + i)] = (150 + i) / 1000.0;
    }
    return values;
}

// Members are built in the order of declaration, so the folder must stand before the model that
// takes its root. They are destroyed in reverse, so the module goes before the ring and the model
// it was given.
class WearCalculatorTest : public ::testing::Test {
protected:
    // Prepares everything up to Init but leaves Start to the tests, so that they can still set
    // variables or swap names before it. The side is part of each signal and variable name; only
    // the exact text "Right" selects the right side.
    void Build(const std::string& side)
    {
        const bool right = side == "Right";
        profile = model.Add("PowerProfile" + side, VALUE_FLOAT64, 2 * kPoints);
        top = model.Add("PowerTop" + side, VALUE_FLOAT64);
        sideSignal = model.Add("PowerSide" + side, VALUE_FLOAT64);
        reference = model.Add("RefPowerProfile" + side, VALUE_FLOAT64, 4);
        wearing = model.Add("PowerWearing" + side, VALUE_FLOAT64, kPoints);
        inclination = model.Add("PowerInclination" + side, VALUE_FLOAT64);
        wearingMax = model.Add("PowerWearingMax" + side, VALUE_FLOAT64);
        maxPoint = model.Add("PowerWearingMaxPoint" + side, VALUE_FLOAT64, 3);
        // The ring copies the list of the model's signals into its layout when it is built, so a
        // signal added after this line would have no place in the buffer's state.
        ring = std::make_unique<ProfileRing>(4, model);
        for (const char* name : {"AreaY1", "AreaZ1", "AreaY2", "AreaZ2"})
            model.SetVariable("Power" + side + name, 0.0, "m", 0);
        // The area is given in millimetres, with the upper height in Z1 and the lower in Z2; the
        // options hold metres, so 210 becomes 0.21. The left side gets the same positive y range
        // although its profile lies at y = -1.
        model.SetVariable("Power" + side + "AreaY1", 900.0, "mm", 0);
        model.SetVariable("Power" + side + "AreaZ1", 210.0, "mm", 0);
        model.SetVariable("Power" + side + "AreaY2", 1100.0, "mm", 0);
        model.SetVariable("Power" + side + "AreaZ2", 190.0, "mm", 0);
        model.SetVariable("ReferenceRailHeight", 120.0, "mm", 0);
        model.SetVariable("PowerRailHeight", 100.0, "mm", 0);
        module.SetSignals("PowerProfile" + side, "PowerTop" + side, "PowerSide" + side, "RefPowerProfile" + side,
                          "PowerWearing" + side, "PowerInclination" + side, "PowerWearingMax" + side,
                          "PowerWearingMaxPoint" + side, right);
        module.SetConstants("Power" + side + "AreaY1", "Power" + side + "AreaZ1", "Power" + side + "AreaY2",
                            "Power" + side + "AreaZ2", "ReferenceRailHeight", "PowerRailHeight");
        module.Init(&model, &ring->buffer);
    }

    TempDataFolder folder;
    ModuleModel model{folder.Root()};
    CSignal* profile = nullptr;
    CSignal* top = nullptr;
    CSignal* sideSignal = nullptr;
    CSignal* reference = nullptr;
    CSignal* wearing = nullptr;
    CSignal* inclination = nullptr;
    CSignal* wearingMax = nullptr;
    CSignal* maxPoint = nullptr;
    std::unique_ptr<ProfileRing> ring;
    CPowerWearingCalculatorModule module;
};

TEST_F(WearCalculatorTest, RailMeasuresOfAStraightFace)
{
    Build("Right");
    module.Start();
    // Start has read the constants by now. RailMaxSlope has no variable here and must keep the
    // default of a freshly made options object.
    const S_PPWCOptions& options = module.GetOptions();
    EXPECT_EQ(kPoints, options.defaultNumPoints);
    EXPECT_TRUE(options.isRightSide);
    EXPECT_DOUBLE_EQ(0.21, options.PowerAreaZ1);
    EXPECT_DOUBLE_EQ(0.19, options.PowerAreaZ2);
    EXPECT_DOUBLE_EQ(0.1, options.PowerRailHeight);
    EXPECT_DOUBLE_EQ(0.12, options.ReferenceRailHeight);
    EXPECT_EQ(S_PPWCOptions{}.RailMaxSlope, options.RailMaxSlope);

    ring->Put(0, profile, VerticalRail(1.0));
    module.Process();
    // The face reaches below the area, so the top of the rail is taken at the area's lower height,
    // 0.19.
    EXPECT_DOUBLE_EQ(0.19, ring->GetOne(0, top));
    EXPECT_DOUBLE_EQ(1.0, ring->GetOne(0, sideSignal));
    EXPECT_EQ(0.0, ring->GetOne(0, inclination));
    EXPECT_EQ(0.0, ring->GetOne(0, wearingMax));
    // Needed besides the comparison above, because 0.0 == -0.0 holds: a face without wear reports
    // negative zero.
    EXPECT_TRUE(std::signbit(ring->GetOne(0, wearingMax)));
    // The reference line is stored split as well: two y values, then two heights, so index 0 and
    // index 2 belong to the same end, the foot.
    const auto line = ring->Get<double>(0, reference, 4);
    EXPECT_DOUBLE_EQ(1.0, line[0]);
    EXPECT_DOUBLE_EQ(0.19, line[2]);
    // Holds the wear followed by y and z of its place; without wear there is no place, hence the
    // two NaN.
    const auto point = ring->Get<double>(0, maxPoint, 3);
    EXPECT_TRUE(std::isnan(point[1]) && std::isnan(point[2]));
    // Slot 0 is height 0.150, below the line's foot at 0.19, and so has no wear value; slot 100 is
    // height 0.250, beside the line.
    const auto wear = ring->Get<double>(0, wearing, kPoints);
    EXPECT_TRUE(std::isnan(wear[0]));
    EXPECT_EQ(0.0, wear[100]);
    // The written range must be exactly record 0 for every output, or readers of the buffer's
    // state would miss a result.
    for (CSignal* output : {top, sideSignal, reference, wearing, inclination, wearingMax, maxPoint})
        EXPECT_EQ(std::make_pair(0, 0), ring->Written(output)) << output->GetSymbol();
    EXPECT_FALSE(Poco::File(model.GetTempDir() + "/PowerWearingCalculatorModule_R_0000.dump").exists())
        << "dump switch 0";
    module.Stop();
    EXPECT_FALSE(module.HasAnalyzer());
}

TEST_F(WearCalculatorTest, ProfileWithoutPointsGivesNaN)
{
    Build("Right");
    module.Start();
    // Both halves are filled, so y and z are invalid in every point.
    ring->Put(0, profile, std::vector<double>(2 * kPoints, kNaN));
    module.Process();
    for (CSignal* output : {top, sideSignal, inclination, wearingMax})
        EXPECT_TRUE(std::isnan(ring->GetOne(0, output))) << output->GetSymbol();
    // These outputs hold 4, 3 and 201 values, and each one must be NaN, so no slot may keep an
    // older number.
    for (CSignal* output : {reference, maxPoint, wearing})
        for (double value : ring->Get<double>(0, output, output->GetDataHandler()->GetValueCount()))
            EXPECT_TRUE(std::isnan(value)) << output->GetSymbol();
}

TEST_F(WearCalculatorTest, LeftDumpFileCarriesItsSideAndTheFullRecordIndex)
{
    // The ring has 4 records and the index goes up to 12345, so records are reused many times
    // over. The file name has to carry the running index, not the place in the ring.
    Build("Left");
    model.SetVariable("DumpPowerWearingCalculatorModule", 1.0, "", 0);
    module.Start();
    std::vector<double> mirrored = VerticalRail(-1.0);
    // Each half is turned round on its own; reversing the whole vector would swap the y block with
    // the z block. Index 0 then holds the top point, height 0.35.
    std::reverse(mirrored.begin(), mirrored.begin() + kPoints);
    std::reverse(mirrored.begin() + kPoints, mirrored.end());
    ring->Put(12345, profile, mirrored);
    ASSERT_TRUE(module.ProcessData(12345));
    EXPECT_DOUBLE_EQ(-1.0, ring->GetOne(12345, sideSignal));
    const std::string text =
        moduletest::ReadFile(model.GetTempDir() + "/PowerWearingCalculatorModule_L_12345.dump");
    // Position 0 demands that the file begins with this text; the later searches accept their text
    // at any place.
    EXPECT_EQ(0u, text.find("S_PPWCOptions:\n==================\nisRightSide = 0\ndataIsInterleaved = 0\n"
                            "defaultNumPoints = 201\nPowerAreaY1 = 0.9\nPowerAreaZ1 = 0.21\n"));
    // The profile is dumped as it was stored, with negative y and the top point first, not in the
    // mirrored form used for the search.
    EXPECT_NE(std::string::npos, text.find("PointsToAverage = 3\n\n\nPowerProfile[201]:\n==================\n"
                                           "I\tY\tZ\n0\t-1\t0.35\n"));
    // The negative zero of a face without wear shows up in the text as -0, and the index pair [0,
    // 2] prints y and height of the line's foot.
    EXPECT_NE(std::string::npos, text.find("\nPowerTop:0.19\nPowerSide:-1\nPowerInclination:0\nPowerWearingMax:-0\n"
                                           "PowerWearingMaxPoint[0]:-0\nPowerWearingMaxPoint[1]:nan\n"
                                           "PowerWearingMaxPoint[2]:nan\nRefPowerProfile[0, 2]: [ -1, 0.19]\n"));
    EXPECT_NE(std::string::npos, text.find("\nPowerWearing[201]:\n==================\nI\tWearing\n0\tnan\n"));
}

TEST_F(WearCalculatorTest, UndefinedConstantAndUnknownSignalFailStart)
{
    Build("Right");
    // Replacing the names after Init is enough, because Start is where they are looked up. The
    // outer exception names the step that failed and the nested one carries the cause.
    module.SetConstants("PowerRightAreaY1", "Missing", "PowerRightAreaY2", "PowerRightAreaZ2", "ReferenceRailHeight",
                        "PowerRailHeight");
    auto failure = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("PowerWearingCalculatorModule::Start", failure->message());
    EXPECT_EQ("DataModel - Request undefined variable/contant = 'Missing'", failure->nested()->message());

    // The constants must be valid again first, otherwise Start would fail on them and never show
    // the signal's error. It also shows that Start can be called again after a failure.
    module.SetConstants("PowerRightAreaY1", "PowerRightAreaZ1", "PowerRightAreaY2", "PowerRightAreaZ2",
                        "ReferenceRailHeight", "PowerRailHeight");
    module.SetSignals("PowerProfileRight", "Nowhere", "PowerSideRight", "RefPowerProfileRight", "PowerWearingRight",
                      "PowerInclinationRight", "PowerWearingMaxRight", "PowerWearingMaxPointRight", true);
    failure = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("SignalDataAccessor::Init - invalid signal 'unknown' handler!", failure->nested()->message());
}

}  // namespace
