// The analysis of one power rail's calibrated profile. A profile is loaded into a monotone point buffer in
// the canonical orientation (both sides searched alike); the rail search finds the face of the rail in the
// area window, the height point at its foot, the top point one reference rail height above and the base
// point of the reference line; the wear is the signed distance of the profile from the line base to top.
// Results said to be in sensor orientation have the side's y and z signs put back. Nothing found is no
// error: the results are NaN or none.
#pragma once

#include "PPWCFeature.h"
#include "PPWCFeatureList.h"
#include "PPWCOptions.h"

#include <vector>

struct S_PPWCWearSample {
    double z;
    double distance;
};

class C_PPWCAnalyzer {
public:
    explicit C_PPWCAnalyzer(const S_PPWCOptions& options);
    ~C_PPWCAnalyzer();
    C_PPWCAnalyzer(const C_PPWCAnalyzer&) = delete;
    C_PPWCAnalyzer& operator=(const C_PPWCAnalyzer&) = delete;

    void Setup(const S_PPWCOptions& options);
    // n = 0 loads defaultNumPoints points; false when no point was kept.
    bool LoadProfile(int n, const double* values);
    void AnalyseRail();
    // The foot of the rail, canonical frame; none when not found.
    const S_PPWCPoint* GetHeightPoint();
    S_PPWCPoint GetSidePoint();
    double GetSide();
    double GetInclination();
    void GetReferenceLine(double* out);
    void ComputeWear();
    bool GetWearMaximum(double* out);
    double GetWearMax();
    int GetWearingArray(double* out, int slots);

    const S_PPWCOptions& GetOptions() const { return options; }
    const S_PPWCPoint& GetBasePoint() { AnalyseRail(); return m_base; }
    const S_PPWCPoint& GetTopPoint() { AnalyseRail(); return m_top; }
    const std::vector<S_PPWCWearSample>& GetWearProfile() { ComputeWear(); return m_wear; }
    S_PPWCPointBuffer GetPointBuffer() const { return {m_points, m_keptCount}; }

private:
    void BuildWearProfile();
    bool IsReversed() const;
    double YSign() const;
    double ZSign() const;
    void FillConfigurations();

    S_PPWCOptions options;
    double m_zMin = 0.0;
    double m_zSpan = 0.0;

    S_PPWCPoint* m_points = nullptr;
    int m_keptCount = 0;
    int m_capacity = 0;
    const double* m_input = nullptr;
    int m_inputCount = 0;

    S_PPWCPoint m_base;
    S_PPWCPoint* m_topPoint = nullptr;
    S_PPWCPoint m_top;
    S_PPWCPoint* m_heightPoint = nullptr;
    bool m_railAnalysed = false;

    std::vector<S_PPWCWearSample> m_wear;
    double m_wearMax;
    S_PPWCPoint m_wearMaxPoint;
    bool m_wearMaxValid = false;
    bool m_wearComputed = false;

    C_PPWCFeatureList m_topList;
    bool m_topSearched = false;
    C_PPWCFeatureList m_areaList;
    bool m_areaSearched = false;

    S_PPWCFinderConfig m_areaVerticalFaces;
    S_PPWCFinderConfig m_areaSlantedFaces;
    S_PPWCFinderConfig m_areaBottomEdges;
    S_PPWCFinderConfig m_areaSmallEdges;
    S_PPWCFinderConfig m_topVerticalFaces;
    S_PPWCFinderConfig m_topSlantedFaces;
    std::vector<S_PPWCFinderConfig> m_topConfigurations;
    std::vector<S_PPWCFinderConfig> m_areaConfigurations;
};
