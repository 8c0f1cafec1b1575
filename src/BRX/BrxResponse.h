// The card's answer as the driver hands it out: a parsed response frame, a stream packet or a card record.
// The caller owns the record; the driver fills it.
#pragma once

#include "BRX/BrxCodes.h"

#include <cstdint>

namespace BRX {

struct BrxResponse {
    int32_t command = 0xFFFF;
    int32_t responseCode = 0xFFFF;
    int32_t status = 1;
    int32_t dataLength = 0;
    uint8_t data[kRecordDataBytes] = {};
};

// The reset state: command and response code 0xFFFF, status 1 (nothing read), no data.
void ResetResponse(BrxResponse& response);

}  // namespace BRX
