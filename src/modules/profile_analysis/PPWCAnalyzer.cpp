/*
 * Analyses one side's rail profile: finds its features, lays a reference line from base to top and
 * measures wear as distance from that line. LoadProfile must come first; it filters the input into
 * an owned point buffer, into which the features and result points refer. The getters start
 * AnalyseRail and ComputeWear on demand, and flags make each run once per profile. Work is done in
 * normalised axes, and YSign and ZSign turn results back into the caller's. The input array is
 * kept by pointer and read again by GetWearingArray, so it must outlive the analysis.
 */
#include "PPWCAnalyzer.h"

#include "PPWCPointSearch.h"
#include "PPWCPointWriter.h"
#include "PPWCProfileCursor.h"
#include "RailFeatureSearch.h"

#include <cmath>
#include <limits>
#include <new>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

C_PPWCAnalyzer::C_PPWCAnalyzer(const S_PPWCOptions& options)
    : m_wearMax(kNaN), m_topList(C_PPWCFeatureList::kPoolNodes), m_areaList(C_PPWCFeatureList::kPoolNodes)
{
    Setup(options);
}

C_PPWCAnalyzer::~C_PPWCAnalyzer()
{
    delete[] m_points;
}

void C_PPWCAnalyzer::Setup(const S_PPWCOptions& newOptions)
{
    options = newOptions;
    // The two area limits may come in either order: 30 and 10 give a minimum of 10 and a span of
    // 20.
    m_zMin = options.PowerAreaZ2 < options.PowerAreaZ1 ? options.PowerAreaZ2 : options.PowerAreaZ1;
    m_zSpan = std::fabs(options.PowerAreaZ2 - options.PowerAreaZ1);
    m_wear.reserve(static_cast<size_t>(options.defaultNumPoints > 0 ? options.defaultNumPoints : 0));
    FillConfigurations();
}

void C_PPWCAnalyzer::FillConfigurations()
{
    // Width over height is a slope limit in the same sense as the face slopes. A width of 2 and a
    // height of 4 give 0.5, and the small edges use half of that, 0.25.
    const double edgeRatio = options.RailBottomEdgeMinWidth / options.RailBottomEdgeMaxHeight;
    m_areaVerticalFaces = {FeatureFace, 1, options.FaceTolerance, options.VerticalFaceMaxSlope, options.FaceMinHeight,
                           0.0};
    m_areaSlantedFaces = {FeatureFace, 2, options.FaceTolerance, edgeRatio, options.FaceMinHeight, 0.0};
    m_areaBottomEdges = {FeatureEdge, 1, options.RailBottomEdgeMinWidth, edgeRatio, 1.0,
                         options.RailBottomEdgeMinWidth};
    m_areaSmallEdges = {FeatureEdge, 2, options.RailSmallEdgeMinWidth, edgeRatio * 0.5, 1.0,
                        options.RailBottomEdgeMinWidth};
    m_topVerticalFaces = {FeatureFace, 1, options.FaceTolerance, options.VerticalFaceMaxSlope, options.FaceMinHeight,
                          0.0};
    m_topSlantedFaces = {FeatureFace, 2, options.FaceTolerance, 0.5, options.FaceMinHeight, 0.0};
    m_areaConfigurations = {m_areaVerticalFaces, m_areaSlantedFaces, m_areaBottomEdges, m_areaSmallEdges};
    m_topConfigurations = {m_topVerticalFaces, m_topSlantedFaces};
}

bool C_PPWCAnalyzer::IsReversed() const
{
    // The analysis wants points from the bottom upwards, so a side stored top down is read from
    // its end. GetWearingArray must use the same direction.
    return !(options.isRightSide ? options.rightSideIsBottomUp : options.leftSideIsBottomUp);
}

double C_PPWCAnalyzer::YSign() const
{
    // The factor is its own inverse, so the same sign serves for normalising the input and for
    // converting results back.
    return (options.isRightSide ? options.rightSideIsPositive : options.leftSideIsPositive) ? 1.0 : -1.0;
}

double C_PPWCAnalyzer::ZSign() const
{
    return (options.isRightSide ? options.rightSideIsZNegated : options.leftSideIsZNegated) ? -1.0 : 1.0;
}

bool C_PPWCAnalyzer::LoadProfile(int n, const double* values)
{
    if (n == 0)
        n = options.defaultNumPoints;
    // Old results are cleared before anything can fail, so a rejected profile cannot answer with
    // values of the previous one. The feature lists are emptied here too, because their points lie
    // in the buffer that may be replaced below.
    m_base = S_PPWCPoint::NaN();
    m_top = S_PPWCPoint::NaN();
    m_topPoint = nullptr;
    m_heightPoint = nullptr;
    m_wearMax = kNaN;
    m_wearMaxPoint = S_PPWCPoint::NaN();
    m_wearMaxValid = false;
    m_wear.clear();
    m_railAnalysed = m_wearComputed = m_topSearched = m_areaSearched = false;
    m_areaList.Clear();
    m_topList.Clear();
    m_input = values;
    m_inputCount = n > 0 ? n : 0;
    m_keptCount = 0;

    // The buffer grows but does not shrink. Capacity is set to 0 before allocating, so after a
    // failed allocation the next load tries again.
    if (m_points == nullptr || m_capacity < n) {
        delete[] m_points;
        m_capacity = 0;
        m_points = n > 0 ? new (std::nothrow) S_PPWCPoint[static_cast<size_t>(n)] : nullptr;
        if (m_points == nullptr)
            return false;
        m_capacity = n;
    }
    if (values == nullptr || n <= 0)
        return false;
    S_PPWCProfileCursor cursor;
    cursor.Setup(values, n, options.dataIsInterleaved, IsReversed(), YSign() < 0.0, ZSign() < 0.0);
    S_PPWCPointWriter writer;
    // Filtering can drop points but not add any, so n slots are enough for the writer.
    writer.Setup(m_points, n);
    m_keptCount = FilterMonotoneProfile(cursor, writer);
    return m_keptCount > 0;
}

void C_PPWCAnalyzer::AnalyseRail()
{
    if (m_railAnalysed)
        return;
    // Set before the search, so a profile without a usable face is not searched again by each
    // getter; its results simply stay NaN or null.
    m_railAnalysed = true;
    const S_PPWCPointBuffer buffer = GetPointBuffer();
    FindAreaFeatures(buffer, m_areaList, m_areaConfigurations, options, m_zMin, m_zMin + m_zSpan);
    m_areaSearched = true;

    // Of all face ends the one furthest in (smallest y) chooses the face; later faces win ties.
    S_PPWCFeatureNode* chosen = nullptr;
    double smallestY = std::numeric_limits<double>::max();
    for (S_PPWCFeatureNode* node = m_areaList.Head(); node != nullptr; node = node->next) {
        if (!node->feature.IsFace())
            continue;
        for (const S_PPWCPoint* end : {node->feature.first, node->feature.second}) {
            if (end->y <= smallestY) {
                smallestY = end->y;
                chosen = node;
            }
        }
    }
    if (chosen == nullptr)
        return;
    const S_PPWCFeature face = chosen->feature;
    S_PPWCPoint* facePoint = face.first->y < face.second->y ? face.first : face.second;

    m_heightPoint = FindHeightPoint(buffer, m_areaList, chosen, options, m_zMin);
    // The top search starts from the height point and the chosen face's inner end, so it has to
    // follow both.
    FindTopWindowFeatures(buffer, m_topList, m_topConfigurations, options, m_heightPoint, facePoint, m_zSpan);
    m_topSearched = true;
    m_topPoint = FindFaceTop(m_topList, *facePoint, options.RailMaxSlope);
    if (m_topPoint != nullptr)
        m_top = *m_topPoint;

    m_base = *facePoint;
    const S_PPWCPoint* faceBottom = face.Bottom();
    // When the inner end of a near-vertical face is its upper end, the line from top through that
    // end is extended down to the face bottom. With inner end (10, 20), bottom z 10 and top (14,
    // 60), y becomes 10 + 4 * (-10) / 40 = 9, so the base is (9, 10). The last condition avoids
    // dividing by zero.
    if (m_topPoint != nullptr && face.tag == 1 && facePoint->z > faceBottom->z && m_top.z != facePoint->z) {
        m_base.y = facePoint->y + (m_top.y - facePoint->y) * (faceBottom->z - facePoint->z) / (m_top.z - facePoint->z);
        m_base.z = faceBottom->z;
    }
}

const S_PPWCPoint* C_PPWCAnalyzer::GetHeightPoint()
{
    AnalyseRail();
    return m_heightPoint;
}

S_PPWCPoint C_PPWCAnalyzer::GetSidePoint()
{
    AnalyseRail();
    if (m_heightPoint == nullptr)
        return S_PPWCPoint::NaN();
    const S_PPWCPointBuffer buffer = GetPointBuffer();
    // The side is measured half a reference rail height above the height point: height z 10 and
    // reference 40 give a window around z 30. Averaging makes it less sensitive to a single noisy
    // point.
    return MeanAroundHeight(buffer, m_heightPoint->z + options.ReferenceRailHeight / 2.0, options.SideWindowHeight,
                            m_heightPoint, buffer.Last());
}

double C_PPWCAnalyzer::GetSide()
{
    return GetSidePoint().y * YSign();
}

double C_PPWCAnalyzer::GetInclination()
{
    AnalyseRail();
    // Without two points at different heights there is no slope. Base (10, 0), top (12, 40) and a
    // rail height of 100 give 2 / 40 * 100 = 5.
    if (std::isnan(m_base.z) || std::isnan(m_top.z) || m_base.z == m_top.z)
        return kNaN;
    return (m_top.y - m_base.y) / (m_top.z - m_base.z) * options.PowerRailHeight;
}

void C_PPWCAnalyzer::GetReferenceLine(double* out)
{
    AnalyseRail();
    const double values[4] = {m_base.y * YSign(), m_top.y * YSign(), m_base.z * ZSign(), m_top.z * ZSign()};
    // One missing coordinate blanks all four, so the caller gets a complete line or none. The
    // order is base y, top y, base z, top z.
    const bool anyNaN = std::isnan(values[0]) || std::isnan(values[1]) || std::isnan(values[2]) || std::isnan(values[3]);
    for (int i = 0; i < 4; ++i)
        out[i] = anyNaN ? kNaN : values[i];
}

void C_PPWCAnalyzer::BuildWearProfile()
{
    // Leaving here keeps m_wearMax at NaN, which the getters take as no result.
    if (std::isnan(m_base.z) || std::isnan(m_top.z) || m_topPoint == nullptr)
        return;
    const S_PPWCPointBuffer buffer = GetPointBuffer();
    S_PPWCPoint* start = FindNearestByZ(buffer, m_base.z, buffer.First(), buffer.Last());
    if (start == nullptr)
        return;
    // Starting at 0 means that a profile with no point on the positive side of the line reports a
    // maximum of 0 with a NaN position.
    m_wearMax = 0.0;
    m_wearMaxPoint = S_PPWCPoint::NaN();
    const double dy = m_top.y - m_base.y;
    const double dz = m_top.z - m_base.z;
    const double length = std::sqrt(dy * dy + dz * dz);
    for (S_PPWCPoint* p = start; p != nullptr;) {
        // Signed perpendicular distance from the line, positive towards larger y when the top is
        // above the base. For a line from (0, 0) to (0, 10), point (2, 5) gives (2 * 10 - 5 * 0) /
        // 10 = 2.
        const double distance = ((p->y - m_base.y) * dz - (p->z - m_base.z) * dy) / length;
        if (distance > m_wearMax) {
            m_wearMax = distance;
            m_wearMaxPoint = *p;
        }
        m_wear.push_back({p->z, distance});
        // The top point is recorded before the walk ends, so the samples include both ends of the
        // stretch.
        if (p == m_topPoint)
            break;
        p = StepValid(p, 1, m_topPoint);
    }
}

void C_PPWCAnalyzer::ComputeWear()
{
    if (m_wearComputed)
        return;
    m_wearComputed = true;
    AnalyseRail();
    BuildWearProfile();
    if (!std::isnan(m_wearMax)) {
        // The signs are applied in place, so a second pass would undo them; the flag set above
        // prevents that. The samples in m_wear keep their normalised z.
        m_wearMaxPoint.y *= YSign();
        m_wearMaxPoint.z *= ZSign();
        m_wearMaxValid = true;
    }
}

bool C_PPWCAnalyzer::GetWearMaximum(double* out)
{
    ComputeWear();
    if (std::isnan(m_wearMax)) {
        out[0] = out[1] = out[2] = kNaN;
        return false;
    }
    // Wear is reported with the opposite sign to the internal distance, so a distance of 2 becomes
    // -2.
    out[0] = -m_wearMax;
    out[1] = m_wearMaxPoint.y;
    out[2] = m_wearMaxPoint.z;
    return true;
}

double C_PPWCAnalyzer::GetWearMax()
{
    ComputeWear();
    return -m_wearMax;
}

int C_PPWCAnalyzer::GetWearingArray(double* out, int slots)
{
    ComputeWear();
    const int n = m_inputCount;
    const int count = slots < n ? slots : n;
    if (count <= 0)
        return 0;
    if (m_wear.empty() || m_input == nullptr) {
        for (int j = 0; j < count; ++j)
            out[j] = kNaN;
        return count;
    }
    const bool reversed = IsReversed();
    const int stride = options.dataIsInterleaved ? 2 : 1;
    // In split input z begins after all n y values, whatever the number of output slots. For n =
    // 4, point 1 has its z at index 5 when split and at index 3 when interleaved.
    const int zOffset = options.dataIsInterleaved ? 1 : n;
    auto storedZ = [&](int j) { return m_input[static_cast<long>(j) * stride + zOffset]; };
    // The walk covers the whole input even when the output is shorter, because samples must be
    // matched from the bottom up. Slots beyond the output are dropped here.
    auto write = [&](int j, double value) {
        if (j >= 0 && j < count)
            out[j] = value;
    };
    const int direction = reversed ? -1 : 1;
    size_t sample = 0;
    int skipped = 0;
    int previousSlot = -1;
    double previousValue = kNaN;
    double previousZ = kNaN;
    for (int k = 0; k < n; ++k) {
        const int j = reversed ? n - 1 - k : k;
        if (sample >= m_wear.size()) {
            write(j, kNaN);
            continue;
        }
        const double z = storedZ(j);
        const S_PPWCWearSample& current = m_wear[sample];
        // The next sample lies higher than this slot, or the slot has no height. It gets NaN for
        // now and is counted, so that a later match can fill the gap.
        if (std::isnan(z) || current.z > z) {
            write(j, kNaN);
            ++skipped;
            continue;
        }
        const double value = -current.distance;
        write(j, value);
        // Skipped slots between two matches are filled linearly. Values -1 and -4 with two slots
        // between them give -2 and -3. Slots before the first match stay NaN, since there is no
        // earlier value to start from.
        if (skipped > 0 && previousSlot >= 0 && z > previousZ) {
            for (int g = 1; g <= skipped; ++g)
                write(previousSlot + direction * g, previousValue + g * (value - previousValue) / (skipped + 1));
        }
        previousSlot = j;
        previousValue = value;
        previousZ = current.z;
        ++sample;
        skipped = 0;
    }
    return count;
}
