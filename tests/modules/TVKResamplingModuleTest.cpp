// Profile resampling: groups of input / output + 1 values reduced to their minimum, NaN handling of the
// profile (coordinate-wise over valid points) and of the wearing (minimum after the last NaN).
#include "ModuleFixture.h"

#include "modules/TVKResamplingModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "support/NotANumber.h"

using chaintest::TempDataFolder;
using moduletest::ModuleModel;
using moduletest::ProfileRing;

namespace {


TEST(ResamplingReduceTest, WearingGroupsTakeTheMinimumAfterTheirLastNaN)
{
    // 10 values into 3: groups of 4 (0..3, 4..7, 8..9).
    const std::vector<double> input{kNaN, 5, 3, 4, 9, kNaN, 7, 8, 2, kNaN};
    std::vector<double> output(3, 0.0);
    CTVKResamplingModule::ReduceByMinimum(output.data(), 3, input.data(), 10);
    EXPECT_EQ(3.0, output[0]) << "minimum after a leading NaN";
    EXPECT_EQ(7.0, output[1]) << "values before the NaN are forgotten";
    EXPECT_TRUE(std::isnan(output[2])) << "a group ending in NaN";
}

TEST(ResamplingReduceTest, FullSizeGroupsLeaveTheTailNaNAndReadNothingBeyondTheInput)
{
    std::vector<double> input(1536);
    // Falling values put each group's minimum at its last element, so the result shows exactly
    // where a group ends.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 2000.0 - static_cast<double>(i);
    // Starting from 0.0 proves that the NaN in the tail is written by the function and was not
    // there before.
    std::vector<double> output(256, 0.0);
    CTVKResamplingModule::ReduceByMinimum(output.data(), 256, input.data(), 1536);
    // 1536 / 256 + 1 = 7, so 219 full groups cover indices 0 to 1532 and the last three values
    // form group 219. That makes 220 results, and entries 220 to 255 have no input left.
    EXPECT_EQ(2000.0 - 6, output[0]) << "groups of 7";
    EXPECT_EQ(2000.0 - 1535, output[219]) << "last group 1533..1535";
    for (int k = 220; k < 256; ++k)
        EXPECT_TRUE(std::isnan(output[static_cast<size_t>(k)])) << k;
}

TEST(ResamplingReduceTest, ProfileGroupsTakeTheCoordinateWiseMinimumOfValidPoints)
{
    // 6 points into 2: groups of 4 (0..3 and 4..5). Split layout: y values, then z values.
    const std::vector<double> input{kNaN, 3, 1, 5, kNaN, kNaN,   // y
                                    1,    4, 6, 2, 7,    kNaN};  // z
    std::vector<double> output(4, 0.0);
    // The sizes count doubles, not points: 12 values are 6 points and 4 values are 2. The input
    // size comes first here, unlike in ReduceByMinimum.
    CTVKResamplingModule::ReduceProfileByMinimum(12, output.data(), 4, input.data());
    EXPECT_EQ(1.0, output[0]) << "invalid first point replaced, then the smaller y";
    // The result (1, 2) is no point of the input: y comes from the third point and z from the
    // fourth.
    EXPECT_EQ(2.0, output[2]) << "z minimum taken independently of y";
    EXPECT_TRUE(std::isnan(output[1])) << "group without a valid point keeps its first point";
    // The second group is (NaN, 7), (NaN, NaN). With nothing valid to replace it, the first point
    // stays as it is, so z can be a number beside a NaN y.
    EXPECT_EQ(7.0, output[3]);
}

TEST(ResamplingReduceTest, FullSizeProfileHas220Groups)
{
    std::vector<double> input(3072, 1.0);
    std::vector<double> output(512, 0.0);
    CTVKResamplingModule::ReduceProfileByMinimum(3072, output.data(), 512, input.data());
    EXPECT_EQ(1.0, output[219]);
    // The output's z half starts at 256, half of its 512 values, so each index is checked in both
    // halves.
    EXPECT_EQ(1.0, output[256 + 219]);
    EXPECT_TRUE(std::isnan(output[220]) && std::isnan(output[256 + 220]));
    EXPECT_TRUE(std::isnan(output[255]) && std::isnan(output[511]));
}

TEST(ResamplingModuleTest, RecordsGetBothLowResolutionArraysAndTheDump)
{
    TempDataFolder folder;
    ModuleModel model(folder.Root());
    // Profile signals hold y and z, so 8 elements are 4 points and the low resolution 4 are 2
    // points. Wearing has one value per point, hence 4 and 2.
    CSignal* profile = model.Add("PowerProfileLeft", VALUE_FLOAT64, 8);
    CSignal* wearing = model.Add("PowerWearingLeft", VALUE_FLOAT64, 4);
    CSignal* profileLow = model.Add("PowerProfileLeftLowResolution", VALUE_FLOAT64, 4);
    CSignal* wearingLow = model.Add("PowerWearingLeftLowResolution", VALUE_FLOAT64, 2);
    ProfileRing ring(4, model);
    model.SetVariable("DumpTVKResamplingModule", 1.0, "", 0);
    CTVKResamplingModule module;
    module.SetSignals("PowerProfileLeft", "PowerProfileLeftLowResolution", "PowerWearingLeft",
                      "PowerWearingLeftLowResolution");
    module.Init(&model, &ring.buffer);
    module.Start();
    ring.Put<double>(0, profile, {4, 3, 2, 1, 5, 6, 7, 8});
    ring.Put<double>(0, wearing, {0.5, 0.25, 0.75, 1});
    module.Process();
    // 4 points into 2: groups of 3 (0..2, 3).
    EXPECT_EQ((std::vector<double>{2, 1, 5, 8}), ring.Get<double>(0, profileLow, 4));
    EXPECT_EQ((std::vector<double>{0.25, 1}), ring.Get<double>(0, wearingLow, 2));
    EXPECT_EQ(std::make_pair(0, 0), ring.Written(profileLow));
    EXPECT_EQ(std::make_pair(0, 0), ring.Written(wearingLow));
    // The dump prints one line per point with y and z side by side, although the arrays store the
    // two halves one after the other.
    EXPECT_EQ("Input : Profile    = PowerProfileLeft\nOutput: ProfileLow = PowerProfileLeftLowResolution\n"
              "=================================\nI\tProfile Y\tProfile Z\n0\t4\t5\n1\t3\t6\n2\t2\t7\n3\t1\t8\n"
              "\n=================================\nI\tProfileLow\n0\t2\t5\n1\t1\t8\n",
              moduletest::ReadFile(model.GetTempDir() + "/TVKResamplingModule_L_0000.dump"));

    // The module has already run; a further Start has to look the names up again to notice the
    // unknown output.
    module.SetSignals("PowerProfileLeft", "Nowhere", "PowerWearingLeft", "PowerWearingLeftLowResolution");
    EXPECT_EQ("TVKResamplingModule::Start", chaintest::MessageOf([&] { module.Start(); }));
}

}  // namespace
