// A request to the card, before it is framed: the command (only its low byte is sent) and the request data,
// which the caller owns.
#pragma once

#include <cstdint>

namespace BRX {

struct BrxRequest {
    int32_t command = 0;
    uint32_t dataLength = 0;
    const uint8_t* data = nullptr;
};

}  // namespace BRX
