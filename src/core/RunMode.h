// The four modes the core runs in, and the small enumeration texts that the GUI server, the logs and the
// configuration writers share.
#pragma once

#include <cstdint>
#include <string>

enum RunMode : int32_t {
    MEAS = 0,   // measurement core
    EVAL = 1,   // evaluation of a stored measurement
    PROC = 2,   // batch processing of a stored measurement
    CALIB = 3,  // calibration core
};

std::string RunModeToText(int32_t mode);

// The battery status level: 0 "OK", 1 "LOW", 2 "CRITICAL".
std::string StatusLevelToText(int level);

// The shape of a signal's data as the GUI server names it ("YValue" ... "BinaryData").
std::string SignalDataTypeToText(int type);

// 1 continuous measurement ("Continuos", as the GUI knows it), 2 auto-calibration run.
std::string MeasurementModeToText(int mode);

// Upper-case hexadecimal, zero-padded on the left to at least width digits (1..63).
std::string FormatHex(int value, int width);
