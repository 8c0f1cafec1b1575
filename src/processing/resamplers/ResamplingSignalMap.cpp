/*
 * Builds the signal plan from a literal table: card fields that keep their name go in through one
 * loop, renamed ones row by row. The order of the calls has no effect on the result, because the
 * map sorts by output name.
 */
#include "ResamplingSignalMap.h"

ResamplingSignalMap MeasurementResamplingSignalMap()
{
    ResamplingSignalMap map;
    const auto row = [&map](const char* output, const char* device, const char* source) {
        // Assignment by key: a second row with the same output name would replace the first
        // without notice.
        map[output] = {device, source};
    };
    // GPSIndex is read from the card's record here, unlike the other GPS signals below.
    for (const char* field : {"pCantZX", "pCantZY", "pGuideGrooveSide", "pGuideGrooveTop", "pGuideGrooveWidth",
                              "pPlinthSideLeft", "pPlinthSideRight", "pPlinthTopFront", "pPlinthTopLeft",
                              "pPlinthTopMiddle", "pPlinthTopRear", "pPowerAlignmentFront", "pPowerAlignmentMiddle",
                              "pPowerAlignmentRear", "pPowerGaugeLeft", "lnl", "lnr", "speed", "GPSIndex",
                              "SamplingStop"})
        row(field, "BRX01", field);
    // The three digital signals all come from the card's digital-input byte, each through its own settings.
    row("LaserOffLeft", "BRX01", "SamplingStop");
    row("LaserOffRight", "BRX01", "SamplingStop");
    // The sides run against the device numbers: VNX01 fills the right signals, VNX02 the left.
    row("IndexRight", "VNX01", "index");
    row("StatusRight", "VNX01", "status");
    row("pPowerProfileRight", "VNX01", "prf");
    row("IndexLeft", "VNX02", "index");
    row("StatusLeft", "VNX02", "status");
    row("pPowerProfileLeft", "VNX02", "prf");
    row("GPSAlt", "GPS01", "gps_alt");
    row("GPSCnt", "GPS01", "gps_cnt");
    row("GPSLat", "GPS01", "gps_lat");
    row("GPSLon", "GPS01", "gps_lon");
    row("GPSQuality", "GPS01", "gps_quality");
    return map;
}
