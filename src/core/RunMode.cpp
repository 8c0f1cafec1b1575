/*
 * Turns small numbers into fixed texts or hexadecimal. The table lookups go through TextAt, which
 * answers "Unknown" for an index outside the given count.
 */
#include "RunMode.h"

#include <Poco/NumberFormatter.h>

namespace {

std::string TextAt(const char* const* texts, int count, int index)
{
    return (index >= 0 && index < count) ? texts[index] : "Unknown";
}

}  // namespace

std::string RunModeToText(int32_t mode)
{
    static const char* const texts[] = {"MEAS", "EVAL", "PROC", "CALIB"};
    // The count must match the table: a larger one would let TextAt read past the end, a smaller
    // one would turn the last texts into "Unknown".
    return TextAt(texts, 4, mode);
}

std::string StatusLevelToText(int level)
{
    static const char* const texts[] = {"OK", "LOW", "CRITICAL"};
    return TextAt(texts, 3, level);
}

std::string SignalDataTypeToText(int type)
{
    // The position is the value: 0 gives "YValue", 9 "BinaryData" and 10 "Unknown", so reordering
    // entries changes their meaning.
    static const char* const texts[] = {"YValue",      "YArray",           "XYValue",    "XYArray",   "XYZValue",
                                        "XYZArray",    "LineSegment",      "LineSegmentArray", "StringData",
                                        "BinaryData"};
    return TextAt(texts, 10, type);
}

std::string MeasurementModeToText(int mode)
{
    if (mode == 1)
        return "Continuos";
    if (mode == 2)
        return "Autocalibration";
    return "Unknown";
}

std::string FormatHex(int value, int width)
{
    // Poco asserts on widths outside 1..63: that is a programming error of the caller.
    return Poco::NumberFormatter::formatHex(value, width);
}
