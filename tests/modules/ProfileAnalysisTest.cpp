// Profile-feature analysis on small synthetic profiles: the monotone load, the height searches, the
// features and their finders, and a whole rail (a straight vertical face, with and without a dent) whose
// height point, side, reference line and wear follow by hand.
#include "modules/profile_analysis/FeaturesScanner.h"
#include "modules/profile_analysis/PPWCAnalyzer.h"
#include "modules/profile_analysis/PPWCFeatureFinder.h"
#include "modules/profile_analysis/PPWCFeatureGeometry.h"
#include "modules/profile_analysis/PPWCFeatureList.h"
#include "modules/profile_analysis/PPWCPointSearch.h"
#include "modules/profile_analysis/PPWCPointWriter.h"
#include "modules/profile_analysis/PPWCProfileCursor.h"
#include "modules/profile_analysis/RailFeatureSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>
#include "support/NotANumber.h"

namespace {


// Split layout from (y, z) pairs.
std::vector<double> Split(const std::vector<std::pair<double, double>>& points)
{
    // For two points (1, 3) and (2, 2) the result is 1, 2, 3, 2: every y first, then every z in
    // the same order.
    std::vector<double> values(points.size() * 2);
    for (size_t i = 0; i < points.size(); ++i) {
        values[i] = points[i].first;
        values[points.size() + i] = points[i].second;
    }
    return values;
}

// The buffer a forward, unsigned load keeps.
std::vector<S_PPWCPoint> Load(const std::vector<std::pair<double, double>>& points)
{
    const std::vector<double> values = Split(points);
    const int n = static_cast<int>(points.size());
    // One slot per input point is enough room, since the filter never keeps more points than it
    // reads. The writer holds a plain pointer into this vector, so its size must be set before.
    std::vector<S_PPWCPoint> slots(points.size());
    S_PPWCProfileCursor cursor;
    cursor.Setup(values.data(), n, false, false, false, false);
    S_PPWCPointWriter writer;
    writer.Setup(slots.data(), n);
    // The filter runs while the argument is evaluated, so the points are written before the vector
    // shrinks to the number kept.
    slots.resize(static_cast<size_t>(FilterMonotoneProfile(cursor, writer)));
    return slots;
}

// Gives plain numbers that can be compared as a whole vector. This suits lists without gaps, since
// NaN never equals NaN.
std::vector<double> Heights(const std::vector<S_PPWCPoint>& points)
{
    std::vector<double> z;
    for (const auto& p : points)
        z.push_back(p.z);
    return z;
}

TEST(ProfileLoadTest, MonotoneFilterKeepsOnlyRisingHeights)
{
    // Equal heights do not count as a fall, so the first row keeps both points at 1. In the second
    // row the profile falls from 3 to 1.5 and rises again at the same y; only 3.5 and 4 lie above
    // the kept 3. In the third the new rise has the larger y, so 2 and 3 are dropped and the
    // points from 1.5 on follow the 1.
    const struct {
        const char* legend;
        std::vector<std::pair<double, double>> input;
        std::vector<double> keptZ;
        std::vector<double> keptY;
    } rows[] = {
        {"never falls: copied as it is", {{0, 1}, {0, 1}, {1, 2}, {2, 3}}, {1, 1, 2, 3}, {0, 0, 1, 2}},
        {"rise, fall, rise: only the part above the kept height",
         {{0, 1}, {0, 2}, {0, 3}, {0, 1.5}, {0, 2.5}, {0, 3.5}, {0, 4}},
         {1, 2, 3, 3.5, 4},
         {0, 0, 0, 0, 0}},
        {"second rise further out replaces the kept points above its start",
         {{0, 1}, {0, 2}, {0, 3}, {0.5, 1.5}, {0.5, 2.5}, {0.5, 3.5}, {0.5, 4}},
         {1, 1.5, 2.5, 3.5, 4},
         {0, 0.5, 0.5, 0.5, 0.5}},
    };
    for (const auto& row : rows) {
        const auto kept = Load(row.input);
        EXPECT_EQ(row.keptZ, Heights(kept)) << row.legend;
        std::vector<double> y;
        for (const auto& p : kept)
            y.push_back(p.y);
        EXPECT_EQ(row.keptY, y) << row.legend;
    }
}

TEST(ProfileLoadTest, InvalidPointsLeaveSingleGaps)
{
    // A NaN in y, in z or in both makes a point invalid, and the three in a row shrink to one gap
    // between the heights 1 and 2.
    const auto kept = Load({{0, 1}, {kNaN, 1.5}, {0, kNaN}, {kNaN, kNaN}, {0, 2}});
    ASSERT_EQ(3u, kept.size());
    EXPECT_TRUE(kept[1].IsGap());
    EXPECT_EQ(2.0, kept[2].z);

    const auto nothing = Load({{kNaN, 1}, {0, kNaN}, {kNaN, kNaN}});
    ASSERT_EQ(1u, nothing.size()) << "one gap point";
    EXPECT_TRUE(nothing[0].IsGap());
    // The buffer type wants a pointer it could write through, hence the cast; the searches must
    // cope with a buffer that holds nothing but a gap.
    S_PPWCPointBuffer buffer{const_cast<S_PPWCPoint*>(nothing.data()), 1};
    EXPECT_EQ(nullptr, FindNearestByZ(buffer, 1.0));
    EXPECT_FALSE(FindRangeByZ(buffer, 0.0, 5.0).IsFound());
}

TEST(ProfileLoadTest, ReversedCursorNegatesAndReadsBackwards)
{
    const std::vector<double> values = Split({{1, 3}, {2, 2}, {3, 1}});
    S_PPWCProfileCursor cursor;
    // With the two flags set, reading starts at the last point (3, 1) and gives y = -3, while the
    // height keeps its sign. Two steps on it stands at (1, 3), the first stored point.
    cursor.Setup(values.data(), 3, false, true, true, false);
    EXPECT_EQ(-3.0, cursor.Y());
    EXPECT_EQ(1.0, cursor.SignedZ());
    EXPECT_TRUE(cursor.Advance(2));
    EXPECT_EQ(-1.0, cursor.Y());
    // A step past the end returns false and leaves the cursor without a point; reading the height
    // is still allowed then and gives NaN.
    EXPECT_FALSE(cursor.Advance(1));
    EXPECT_FALSE(cursor.HasPoint());
    EXPECT_TRUE(std::isnan(cursor.SignedZ()));
}

// The buffer points into the vector, so the vector must be declared first and must not grow
// afterwards. With y equal to z, a returned point can be told by either value.
class HeightSearchTest : public ::testing::Test {
protected:
    // Heights 1, 2, gap, 3, 4, 5 with y = z.
    std::vector<S_PPWCPoint> points{{1, 1}, {2, 2}, {kNaN, kNaN}, {3, 3}, {4, 4}, {5, 5}};
    S_PPWCPointBuffer buffer{points.data(), static_cast<int>(points.size())};
    S_PPWCPoint* At(int i) { return &points[static_cast<size_t>(i)]; }
};

TEST_F(HeightSearchTest, BisectionFindsThePointAtOrAboveWithItsValidPredecessor)
{
    EXPECT_EQ(At(3), FindByZ(buffer, 2.5).result);
    EXPECT_EQ(At(1), FindByZ(buffer, 2.5).predecessor) << "the gap is stepped over";
    EXPECT_EQ(At(4), FindByZ(buffer, 4.0).result) << "an exact height";
    // Above the highest point there is no result but still a predecessor, and below the lowest it
    // is the other way round. Callers have to check both pointers.
    EXPECT_EQ(nullptr, FindByZ(buffer, 6.0).result);
    EXPECT_EQ(At(5), FindByZ(buffer, 6.0).predecessor);
    EXPECT_EQ(At(0), FindByZ(buffer, 0.5).result);
    EXPECT_EQ(nullptr, FindByZ(buffer, 0.5).predecessor);
    // 2.4 is 0.4 from height 2 and 0.6 from height 3, so the lower point wins; 2.5 is 0.5 from
    // both.
    EXPECT_EQ(At(1), FindNearestByZ(buffer, 2.4)) << "the predecessor is nearer";
    EXPECT_EQ(At(3), FindNearestByZ(buffer, 2.5)) << "a tie keeps the result";
}

TEST_F(HeightSearchTest, HeightWindowAndMeans)
{
    EXPECT_FALSE(FindRangeByZ(buffer, 5.5, 7.0).IsFound()) << "window above the profile";
    // The upper end is the first point at or above the high limit, here 5 for 4.5, so the range
    // can reach beyond the window.
    auto exact = FindRangeByZ(buffer, 3.0, 4.5);
    EXPECT_EQ(At(3), exact.lower) << "low height equal to a kept z";
    EXPECT_EQ(At(5), exact.upper);
    // No point lies within 3.5 to 3.8, yet the range is found: it takes the neighbours that
    // enclose the window, 3 and 4.
    auto inside = FindRangeByZ(buffer, 3.5, 3.8);
    EXPECT_EQ(At(3), inside.lower) << "the point below the window";
    EXPECT_EQ(At(4), inside.upper);

    // The ends are passed from high to low on purpose. The mean is (2 + 3 + 4 + 5) / 4 = 3.5; the
    // gap adds neither to the sum nor to the count.
    const S_PPWCPoint mean = MeanPoint(At(5), At(1));
    EXPECT_DOUBLE_EQ(3.5, mean.z) << "both orders, gap skipped";
    const S_PPWCPoint single = MeanAroundHeight(buffer, 4.0, 0.2);
    EXPECT_EQ(4.0, single.z) << "upper and lower search meet";
    // The last argument is the full height of the window: 2.0 reaches from 3 to 5, and (3 + 4 + 5)
    // / 3 = 4.
    EXPECT_DOUBLE_EQ(4.0, MeanAroundHeight(buffer, 4.0, 2.0).z);
}

TEST(FeatureListTest, PoolOfThirtyDropsTheThirtyFirst)
{
    C_PPWCFeatureList list;
    S_PPWCPoint point{0, 0};
    S_PPWCFeature feature{&point, &point, FeatureFace, 1};
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(list.AddFeature(feature));
    // A full pool is reported by the return value alone, and the count stays at 30.
    EXPECT_FALSE(list.AddFeature(feature));
    EXPECT_EQ(30, list.Count());
    // Takes a node out of the middle of the list, so its neighbours must be linked again as well
    // as the node given back.
    list.Release(list.Head()->next);
    EXPECT_TRUE(list.AddFeature(feature)) << "a released node returns to the pool";
    list.Clear();
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(nullptr, list.Head());
}

// A span of one point has no extent in height or width, so four of the finders refuse it. The tail
// finder accepts it and returns the point as both ends, so code that uses a tail must not divide
// by its height.
TEST(FeatureFinderTest, FromEqualToFindsNothingExceptTheTail)
{
    S_PPWCPoint point{0, 0};
    S_PPWCFeature out;
    C_PPWCFindEdge edge(1, 0.003, 6.0, 1.0, 0.003);
    C_PPWCFindFace face(1, 0.0001, 0.1, 0.001, 0);
    C_PPWCFindArch arch(1, 0.0001, 1.0, 0.1, 0.001);
    C_PPWCFindMonotone monotone(0, 0.0005, 1.0, 0.001, 0.2);
    C_PPWCFindTail tail(0, 0.001, 0.002, 0.002, 0.001);
    EXPECT_FALSE(edge.Find(&point, &point, out));
    EXPECT_FALSE(face.Find(&point, &point, out));
    EXPECT_FALSE(arch.Find(&point, &point, out));
    EXPECT_FALSE(monotone.Find(&point, &point, out));
    ASSERT_TRUE(tail.Find(&point, &point, out));
    EXPECT_EQ(&point, out.first);
    EXPECT_EQ(&point, out.second);
    EXPECT_EQ(FeatureTail, out.kind);
}

TEST(FeatureFinderTest, FacesNeedHeightAndBreakAtJumpsAcrossGaps)
{
    std::vector<S_PPWCPoint> level(6, S_PPWCPoint{1.0, 0.5});
    // y moves by 1 mm per point while z stays at 0.5, so the run has no height at all.
    for (size_t i = 0; i < level.size(); ++i)
        level[i].y = 1.0 + 0.001 * static_cast<double>(i);
    S_PPWCFeature out;
    C_PPWCFindFace face(1, 0.0001, 0.1, 0.001, 0);
    EXPECT_FALSE(face.Find(&level.front(), &level.back(), out)) << "all points at one height";

    // Vertical points 0.0005 apart, then a gap and a jump of 0.002, then vertical again.
    std::vector<S_PPWCPoint> points;
    // The first run covers heights 0.1000 to 0.1025 at indices 0 to 5, the gap is index 6 and the
    // second run covers 0.1045 to 0.1070 at indices 7 to 12. Across the gap the height jumps by
    // 0.0020.
    for (int i = 0; i < 6; ++i)
        points.push_back({1.0, 0.100 + 0.0005 * i});
    points.push_back({kNaN, kNaN});
    for (int i = 0; i < 6; ++i)
        points.push_back({1.0, 0.1045 + 0.0005 * i});
    ASSERT_TRUE(face.Find(&points.front(), &points.back(), out));
    EXPECT_EQ(&points[0], out.first);
    EXPECT_EQ(&points[5], out.second) << "the face ends before the jump";
    // The search goes on from the end of the last face. That point belongs to no further face
    // here, so the next one begins at index 7.
    ASSERT_TRUE(face.Find(out.second, &points.back(), out));
    EXPECT_EQ(&points[7], out.first) << "the search restarts after the jump";
    EXPECT_EQ(&points[12], out.second);
    // The tag is the first number given to the finder, copied into each feature it finds.
    EXPECT_EQ(1, out.tag);
}

TEST(FeatureFinderTest, EdgeScannedDownwardsAcceptsOnlyGrowingY)
{
    // Heights rise with the index; an edge runs sideways: 0.001 up, 0.01 out per point.
    std::vector<S_PPWCPoint> points;
    // y grows with the height by 0.01 / 0.001 = 10, and both scans below run over this same line.
    for (int i = 0; i < 5; ++i)
        points.push_back({1.0 + 0.01 * i, 0.2 + 0.001 * i});
    S_PPWCFeature out;
    C_PPWCFindEdge edge(1, 0.003, 6.0, 1.0, 0.003);
    EXPECT_FALSE(edge.Find(&points.back(), &points.front(), out)) << "y falls while scanning down";
    // Scanning up, y rises with the index, which the direction +1 refuses as well; direction -1 takes it.
    C_PPWCFindEdge outward(1, 0.003, 6.0, -1.0, 0.003);
    // The feature keeps the order of the scan: first is where the search began, here the lowest
    // point.
    ASSERT_TRUE(outward.Find(&points.front(), &points.back(), out));
    EXPECT_EQ(&points.front(), out.first);
    EXPECT_EQ(&points.back(), out.second);
    EXPECT_EQ(FeatureEdge, out.kind);
}

TEST(FeatureGeometryTest, MergeAndJoinOfTwoVerticalFaces)
{
    S_PPWCPoint a{1.0, 0.10};
    S_PPWCPoint b{1.0, 0.11};
    S_PPWCPoint c{1.00005, 0.12};
    S_PPWCPoint d{1.0001, 0.13};
    // The array holds copies, so the features and the expectations use addresses inside it and not
    // those of a to d.
    S_PPWCPoint points[] = {a, b, c, d};
    S_PPWCFeature lower{&points[1], &points[0], FeatureFace, 2};  // found downwards
    S_PPWCFeature upper{&points[3], &points[2], FeatureFace, 2};
    // The union runs from the lowest point (1.0, 0.10) to the highest (1.0001, 0.13), which gives
    // 0.0001 / 0.03, about 0.0033.
    EXPECT_NEAR(0.0001 / 0.03, UnionSlope(lower, upper), 1e-12);
    // Measured against the line from a to d. At height 0.11 that line has y = 1.0000333 and b lies
    // 0.0000333 off; at 0.12 c is only 0.0000167 off, so the larger value is returned.
    EXPECT_NEAR(0.0001 * 0.01 / 0.03, JoinDeviation(upper, lower), 1e-12) << "the earlier top lies further off";
    // A feature of one point has no height to divide by; the largest double makes it fail a test
    // for steepness. For two equal points PointSlope gives NaN instead, which fails comparisons.
    EXPECT_EQ(std::numeric_limits<double>::max(), FeatureSlope(S_PPWCFeature{&points[0], &points[0], FeatureFace, 1}));
    EXPECT_TRUE(std::isnan(PointSlope(&points[0], &points[0])));
    // The result goes into the second argument and gets the tag passed last; the first only
    // supplies its end.
    MergeFaces(lower, upper, 1);
    EXPECT_EQ(&points[3], upper.first) << "a falling face keeps its direction";
    EXPECT_EQ(&points[0], upper.second);
    EXPECT_EQ(1, upper.tag);
}

TEST(FeaturesScannerTest, NearVerticalFacesThatLineUpBecomeOneTagOneFace)
{
    // The first four points lean by 0.00002 over 0.03 in height, and their inner points lie less
    // than 0.00001 off the common line, well under the 0.0001 passed to the scanner. The last two
    // move 1.0 sideways over 0.01, which is the slope of 100.
    std::vector<S_PPWCPoint> points{{1.0, 0.10}, {1.0, 0.11}, {1.00001, 0.12}, {1.00002, 0.13}, {1.5, 0.14}, {2.5, 0.15}};
    C_PPWCFeatureList list;
    list.AddFeature({&points[3], &points[2], FeatureFace, 2});
    list.AddFeature({&points[1], &points[0], FeatureFace, 2});
    list.AddFeature({&points[5], &points[4], FeatureFace, 2});  // slope 100: not near vertical
    JoinVerticalFacesScanner joiner(list, 0.1, 0.0001, 1);
    FeaturesScanner::Run(joiner, list.Head(), nullptr);
    // The joined faces leave one node where there were two, so the steep pair counts once and the
    // third feature keeps its tag 2.
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ(&points[3], list.Head()->feature.first);
    EXPECT_EQ(&points[0], list.Head()->feature.second);
    EXPECT_EQ(1, list.Head()->feature.tag);
    EXPECT_EQ(2, list.Tail()->feature.tag);
}

TEST(FeaturesScannerTest, FaceTopPrefersTagOneAndNeverTakesAFaceLevelWithTheAnchor)
{
    // The third face also has tag 1 and has the smallest y, so the tag cannot be what keeps it
    // out; its low position must.
    std::vector<S_PPWCPoint> points{{0.9, 0.30}, {0.9, 0.32}, {1.0, 0.30}, {1.0, 0.31}, {0.8, 0.19}, {0.8, 0.2}};
    const S_PPWCPoint anchor{1.0, 0.19};
    C_PPWCFeatureList list;
    list.AddFeature({&points[1], &points[0], FeatureFace, 2});
    list.AddFeature({&points[3], &points[2], FeatureFace, 1});
    list.AddFeature({&points[5], &points[4], FeatureFace, 1});  // outer point at the anchor's height
    // Both ends of this face have y = 1.0, so y alone cannot decide between them.
    EXPECT_EQ(&points[3], FindFaceTopScanner::OuterPoint(list.Head()->next->feature)) << "the top on a tie";
    FindFaceTopScanner scanner(list, anchor, 0.1667);
    EXPECT_TRUE(FeaturesScanner::Run(scanner, list.Head(), nullptr));
    // The tag 2 face stands earlier in the list and is nearer with y = 0.9 against 1.0, but the
    // tag counts before the distance.
    EXPECT_EQ(&points[3], scanner.candidatePoint) << "tag 1 replaces tag 2 even further out";
}

TEST(RailFeatureSearchTest, HeightPointAtTheBottomOfASlantedRunUnderTheVerticalFace)
{
    std::vector<S_PPWCPoint> points{{1.006, 0.190}, {1.001, 0.1925}, {1.0, 0.195}, {1.0, 0.200}, {1.0, 0.205}};
    S_PPWCPointBuffer buffer{points.data(), static_cast<int>(points.size())};
    C_PPWCFeatureList list;
    list.AddFeature({&points[4], &points[2], FeatureFace, 1});  // the vertical face, found downwards
    list.AddFeature({&points[1], &points[0], FeatureFace, 2});  // slanted outwards below it
    // From the face's bottom (1.0, 0.195) to the run's bottom (1.006, 0.190) the line goes 0.006
    // out over 0.005 in height, a slope of 1.2.
    S_PPWCPoint* height = FindHeightPoint(buffer, list, list.Head(), S_PPWCOptions{}, 0.19);
    EXPECT_EQ(&points[0], height) << "seen from the face's bottom the run's bottom lies within the slope";
    // The upper end at y = 1.001 lies within 1.000 + 0.002, and that saves the run although its
    // lower end at 1.006 does not.
    EXPECT_EQ(2, list.Count()) << "the run lies within the cull's y limit";

    // Further out than the face's bottom + 2 mm and not above it: culled, and no height point from the run.
    std::vector<S_PPWCPoint> far{{1.010, 0.190}, {1.005, 0.1925}, {1.0, 0.195}, {1.0, 0.200}, {1.0, 0.205}};
    S_PPWCPointBuffer farBuffer{far.data(), static_cast<int>(far.size())};
    C_PPWCFeatureList farList;
    farList.AddFeature({&far[4], &far[2], FeatureFace, 1});
    farList.AddFeature({&far[1], &far[0], FeatureFace, 2});
    // The search removes culled features from the list it is given, and this is what is checked
    // here: both ends, 1.005 and 1.010, lie beyond 1.002.
    FindHeightPoint(farBuffer, farList, farList.Head(), S_PPWCOptions{}, 0.19);
    EXPECT_EQ(1, farList.Count());
}

// A straight vertical rail face at y = 1 from z = 0.150 to 0.350 in 1 mm steps, as the right camera sees it.
std::vector<std::pair<double, double>> VerticalRail(double dentY = 1.0)
{
    // The dent covers indices 105 to 115, eleven points. With the default y it equals the rest of
    // the face, so the same helper gives the undamaged rail.
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i <= 200; ++i) {
        const double z = (150 + i) / 1000.0;
        const bool dent = i >= 105 && i <= 115;  // z 0.255 .. 0.265
        points.emplace_back(dent ? dentY : 1.0, z);
    }
    return points;
}

TEST(PPWCAnalyzerTest, StraightVerticalRail)
{
    const auto rail = VerticalRail();
    const std::vector<double> values = Split(rail);
    C_PPWCAnalyzer analyzer(S_PPWCOptions{});
    ASSERT_TRUE(analyzer.LoadProfile(static_cast<int>(rail.size()), values.data()));
    ASSERT_NE(nullptr, analyzer.GetHeightPoint());
    // Exact equality works because 190 / 1000.0 rounds to the same double as the literal 0.19. It
    // is the point at index 40.
    EXPECT_EQ(0.19, analyzer.GetHeightPoint()->z) << "the foot of the face at the area window's bottom";
    EXPECT_DOUBLE_EQ(1.0, analyzer.GetSide());
    // The foot is at 0.19 and the reference height is 0.12, so 0.19 + 0.06 = 0.25. That is
    // computed and not read from a point, hence the tolerance.
    EXPECT_NEAR(0.25, analyzer.GetSidePoint().z, 1e-12) << "half a reference height above the foot";
    EXPECT_EQ(0.0, analyzer.GetInclination());
    double line[4];
    // Filled as y of the foot, y of the top, height of the foot, height of the top.
    analyzer.GetReferenceLine(line);
    EXPECT_EQ(1.0, line[0]);
    EXPECT_EQ(1.0, line[1]);
    EXPECT_EQ(0.19, line[2]);
    EXPECT_NEAR(0.32, line[3], 1e-12) << "top of the top window";
    double maximum[3];
    EXPECT_TRUE(analyzer.GetWearMaximum(maximum));
    EXPECT_EQ(0.0, maximum[0]);
    EXPECT_TRUE(std::signbit(maximum[0])) << "no wear: -0.0";
    EXPECT_TRUE(std::isnan(maximum[1]) && std::isnan(maximum[2]));
    std::vector<double> wearing(rail.size());
    // The result has one slot per stored point, so index i is height 0.150 + i / 1000: slot 39 is
    // 0.189, slot 40 is 0.190, slot 170 is 0.320 and slot 171 is 0.321. Both ends of the line are
    // included.
    EXPECT_EQ(201, analyzer.GetWearingArray(wearing.data(), 201));
    EXPECT_TRUE(std::isnan(wearing[39])) << "below the reference line's foot";
    EXPECT_EQ(0.0, wearing[40]);
    EXPECT_EQ(0.0, wearing[170]);
    EXPECT_TRUE(std::isnan(wearing[171])) << "above its top";
}

TEST(PPWCAnalyzerTest, DentInTheFaceIsTheWearMaximum)
{
    const auto rail = VerticalRail(1.003);
    const std::vector<double> values = Split(rail);
    C_PPWCAnalyzer analyzer(S_PPWCOptions{});
    analyzer.LoadProfile(static_cast<int>(rail.size()), values.data());
    double maximum[3];
    ASSERT_TRUE(analyzer.GetWearMaximum(maximum));
    // Wear is the line's y minus the point's y, 1 - 1.003. Here the maximum is the value furthest
    // below zero, not the greatest number.
    EXPECT_NEAR(-0.003, maximum[0], 1e-12);
    EXPECT_EQ(1.003, maximum[1]);
    // All eleven points of the dent are equally deep, so the first one found is kept.
    EXPECT_EQ(0.255, maximum[2]) << "the first point of the dent";
    std::vector<double> wearing(rail.size());
    analyzer.GetWearingArray(wearing.data(), 201);
    EXPECT_NEAR(-0.003, wearing[110], 1e-12);
    EXPECT_EQ(0.0, wearing[100]);
}

TEST(PPWCAnalyzerTest, FootEdgeBelowTheFaceGivesTheHeightPoint)
{
    // Below the face (y = 1 from z = 0.195 up) the rail's foot runs outwards: 0.5 mm lower per point and
    // ever flatter, y = 1 + 0.004 k + 0.0002 k^2 for the k-th point below the face.
    std::vector<std::pair<double, double>> rail;
    // k counts down so that the heights rise as in the rest of the profile: k = 10 gives y = 1.06
    // at height 0.190 and k = 1 gives y = 1.0042 at 0.1945. The face follows directly at 0.195.
    for (int k = 10; k >= 1; --k)
        rail.emplace_back(1.0 + 0.004 * k + 0.0002 * k * k, 0.195 - 0.0005 * k);
    for (int i = 0; i <= 155; ++i)
        rail.emplace_back(1.0, (195 + i) / 1000.0);
    const std::vector<double> values = Split(rail);
    C_PPWCAnalyzer analyzer(S_PPWCOptions{});
    ASSERT_TRUE(analyzer.LoadProfile(static_cast<int>(rail.size()), values.data()));
    ASSERT_NE(nullptr, analyzer.GetHeightPoint());
    // The area's bottom at 0.19 is not used here, unlike with the straight face, because the bend
    // marks the foot. The side point moves up with it to 0.195 + 0.06 = 0.255.
    EXPECT_EQ(0.195, analyzer.GetHeightPoint()->z) << "the first point of the edge under the face";
    EXPECT_EQ(1.0, analyzer.GetHeightPoint()->y);
    EXPECT_NEAR(0.255, analyzer.GetSidePoint().z, 1e-12);
    double line[4];
    analyzer.GetReferenceLine(line);
    EXPECT_EQ(0.195, line[2]) << "the face point: the foot of a vertical face";
}

TEST(PPWCAnalyzerTest, LeftSideIsSearchedMirroredAndReportedInSensorOrientation)
{
    // The left camera sees the same rail mirrored: y negated and the profile stored top down.
    auto rail = VerticalRail();
    // Reversing the points turns the order round, so height 0.350 comes first; only y changes its
    // sign, heights stay positive.
    std::vector<std::pair<double, double>> mirrored(rail.rbegin(), rail.rend());
    for (auto& point : mirrored)
        point.first = -point.first;
    const std::vector<double> values = Split(mirrored);
    S_PPWCOptions options;
    options.isRightSide = false;
    C_PPWCAnalyzer analyzer(options);
    ASSERT_TRUE(analyzer.LoadProfile(static_cast<int>(mirrored.size()), values.data()));
    // The search works on y turned positive, and the sign is put back in the results, so callers
    // get y as their own camera stored it.
    EXPECT_DOUBLE_EQ(-1.0, analyzer.GetSide());
    double line[4];
    analyzer.GetReferenceLine(line);
    EXPECT_EQ(-1.0, line[0]);
    EXPECT_EQ(0.19, line[2]);
    std::vector<double> wearing(mirrored.size());
    analyzer.GetWearingArray(wearing.data(), 201);
    // Index 161 is height 0.189, just below the foot, and index 160 is 0.190, the first height
    // with a wear value. The array thus matches the stored order of the profile.
    EXPECT_TRUE(std::isnan(wearing[200 - 39])) << "slots fill from the last one backwards";
    EXPECT_EQ(0.0, wearing[200 - 40]);
}

TEST(PPWCAnalyzerTest, ProfileWithoutValidPointGivesNaNEverywhere)
{
    std::vector<double> values(2 * 16, kNaN);
    C_PPWCAnalyzer analyzer(S_PPWCOptions{});
    // A successful load does not promise a height point, so callers have to test the pointer
    // before using it.
    EXPECT_TRUE(analyzer.LoadProfile(16, values.data())) << "one gap point is kept";
    EXPECT_EQ(nullptr, analyzer.GetHeightPoint());
    EXPECT_TRUE(std::isnan(analyzer.GetSide()));
    EXPECT_TRUE(std::isnan(analyzer.GetInclination()));
    // The arrays start without values, so the getters themselves must write NaN into every slot
    // even when there is nothing to report.
    double line[4];
    analyzer.GetReferenceLine(line);
    for (double value : line)
        EXPECT_TRUE(std::isnan(value));
    double maximum[3];
    EXPECT_FALSE(analyzer.GetWearMaximum(maximum));
    for (double value : maximum)
        EXPECT_TRUE(std::isnan(value));
    // Starting from 0.0 makes a slot that was left unwritten show up, as zero would otherwise pass
    // for a face without wear.
    std::vector<double> wearing(16, 0.0);
    EXPECT_EQ(16, analyzer.GetWearingArray(wearing.data(), 16));
    for (double value : wearing)
        EXPECT_TRUE(std::isnan(value));
}

TEST(PPWCAnalyzerTest, SkippedSlotBetweenTwoSamplesTakesTheirMean)
{
    // Two wear samples at heights 0.20 and 0.22, one stored point between them whose Z is NaN.
    auto rail = VerticalRail();
    // The limits single out the point at height 0.201, index 51, and leave its neighbours at 0.200
    // and 0.202. Only z becomes NaN; y stays 1.0, so the whole point has to be dropped for one bad
    // value.
    for (auto& point : rail)
        if (point.second > 0.2005 && point.second < 0.2015)
            point.second = kNaN;
    rail[52].first = 1.002;  // z 0.202: wear 0.002
    const std::vector<double> values = Split(rail);
    C_PPWCAnalyzer analyzer(S_PPWCOptions{});
    analyzer.LoadProfile(static_cast<int>(rail.size()), values.data());
    std::vector<double> wearing(rail.size());
    analyzer.GetWearingArray(wearing.data(), 201);
    EXPECT_EQ(0.0, wearing[50]);
    // The dropped point's own y would have given 0. The slot holds (0 - 0.002) / 2 = -0.001, so it
    // comes from the two neighbours.
    EXPECT_NEAR(-0.001, wearing[51], 1e-12) << "the skipped slot is filled between 0 and -0.002";
    EXPECT_NEAR(-0.002, wearing[52], 1e-12);
}

}  // namespace
