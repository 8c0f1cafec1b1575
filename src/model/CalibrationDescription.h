// What a GUI is shown of one calibration of a segment: its entry of cfg_zav.xml (name, date, note) and the
// channels it calibrates, copied when the calibration is set up. The data thread's reload of cfg_zav.xml
// rewrites the segments' entries and the signals' settings in place; a copy is what a GUI connection can read
// meanwhile, whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CCalibrationChannelDescription {
    std::string symbol;
    // The signal's second symbol, its short name.
    std::string shortcut;
    std::string device;
    std::string source;
    int32_t channelNumber = 0;
    bool zero = false;
};

struct CCalibrationDescription {
    std::string segmentName;
    std::string calibrationName;
    std::string date;
    std::string note;
    std::vector<CCalibrationChannelDescription> channels;
};

// One calibration per segment of the configuration, in the model's order of the segments.
using CSegmentCalibrations = std::vector<CCalibrationDescription>;
