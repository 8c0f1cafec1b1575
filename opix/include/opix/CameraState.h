// The state a camera reports about its measuring, as the camera names it in its state text.
#pragma once

#include <cstdint>

namespace opix {

enum class CameraState : int32_t {
    NotInitialized = 0,
    Initialized = 1,
    WaitingForEnable = 2,
    Running = 3,
    Halted = 4,
    Error = 5,
    UnknownState = 6
};

} // namespace opix
