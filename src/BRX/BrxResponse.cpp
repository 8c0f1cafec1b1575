/*
 * Puts a response back to its nothing-read state, clearing the whole data area, not just
 * dataLength bytes.
 */
#include "BRX/BrxResponse.h"

#include <cstring>

namespace BRX {

void ResetResponse(BrxResponse& response)
{
    response.command = 0xFFFF;
    response.responseCode = 0xFFFF;
    response.status = 1;
    response.dataLength = 0;
    std::memset(response.data, 0, sizeof(response.data));
}

}  // namespace BRX
