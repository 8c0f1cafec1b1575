// The settings of the power-rail analysis, in metres and dy/dz ratios. The wear calculator module sets the
// point count, the side and the area and height constants; every other field keeps its default.
#pragma once

#include <cstdint>

struct S_PPWCOptions {
    int32_t defaultNumPoints = 1536;
    bool isRightSide = true;
    double PowerRailHeight = 0.12;
    double ReferenceRailHeight = 0.12;
    // The y bounds of the area are carried for the dump; the analysis uses only the height bounds.
    double PowerAreaY1 = 0.9;
    double PowerAreaZ1 = 0.19;
    double PowerAreaY2 = 1.1;
    double PowerAreaZ2 = 0.21;
    double RailMaxSlope = 0.16666666666666669;
    double RailBottomEdgeRadius = 0.002;
    double RailBottomEdgeMinWidth = 0.003;
    double RailBottomEdgeMaxHeight = 0.0005;
    double RailSmallEdgeMinWidth = 0.0005;
    double FaceTolerance = 0.0001;
    double FaceMinHeight = 0.001;
    double VerticalFaceMaxSlope = 0.1;
    double RailTailMaxHeight = 0.002;
    double RailTailMaxWidth = 0.001;
    double RailTopEdgeMinWidth = 0.003;
    double RailTopEdgeMaxHeight = 0.003;
    double RailTopWindowHeight = 0.02;
    int32_t PointsToAverage = 3;
    double SideWindowHeight = 0.002;
    bool dataIsInterleaved = false;
    bool leftSideIsBottomUp = false;
    bool rightSideIsBottomUp = true;
    bool leftSideIsPositive = false;
    bool rightSideIsPositive = true;
    bool rightSideIsZNegated = false;
    bool leftSideIsZNegated = false;
};
