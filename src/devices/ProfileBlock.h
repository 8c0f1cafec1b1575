// The exchange record between the camera thread and the camera wrapper: memory that the caller owns and
// sizes, and what the wrapper wrote into it. Profiles are packed one after another from data on.
#pragma once

#include <cstdint>

namespace VarnexWrap {

struct ProfileBlock {
    uint8_t* data = nullptr;
    // Bytes of the caller's memory; the wrapper never writes past them.
    int32_t capacity = 0;
    // Values of one profile (in image mode: the image height).
    int32_t valuesPerProfile = 0;
    // Profiles written (in image mode: the image width).
    int32_t profileCount = 0;
    int32_t bytesUsed = 0;
    // The camera library's value type of the values (1 WORD for range values, 3 INT for mark words).
    int32_t valueType = 0;
};

}  // namespace VarnexWrap
