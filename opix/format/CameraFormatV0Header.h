// What a version 0 camera reply states about a component before anything is built from it: the window of
// the sensor that is read out (start column, columns, start row, rows), the scales and the texts.
#pragma once

#include <cstdint>
#include <string>

namespace opix {

struct CameraFormatV0Header {
    // Every number starts at a defined value; the parsers set the starting values the reply may omit.
    uint32_t height = 1;
    uint32_t startColumn = 0;
    uint32_t columns = 0;
    float scaleU = 0.0f;
    uint32_t startRow = 0;
    uint32_t rows = 0;
    float scaleV = 0.0f;
    float offsetV = 0.0f;
    std::string name;
    std::string valueType;
};

} // namespace opix
