/*
 * Turns requests into frame bytes and checked response frames into records. A sender asks
 * RequestFits before encoding; a receiver checks the checksum before decoding, because decoding
 * tests nothing itself.
 */
#include "BRX/BrxFrame.h"

#include "BRX/BrxChecksum.h"

#include <cstring>

namespace BRX {

bool RequestFits(uint32_t dataLength)
{
    return dataLength <= kMaxFrameBytes - kRequestOverheadBytes;
}

// Command 5 with data 01 02 becomes 05 05 01 02 0D: length 5, checksum 5+5+1+2 = 13.
uint32_t EncodeRequestFrame(const BrxRequest& request, uint8_t* frame)
{
    const uint32_t length = request.dataLength + kRequestOverheadBytes;
    frame[0] = static_cast<uint8_t>(length);
    frame[1] = static_cast<uint8_t>(request.command & 0xFF);
    if (request.dataLength > 0)
        std::memcpy(frame + 2, request.data, request.dataLength);
    frame[length - 1] = Checksum8(frame, length - 1);
    return length;
}

bool FrameChecksumMatches(const uint8_t* frame, uint32_t length)
{
    return length >= 2 && Checksum8(frame, length - 1) == frame[length - 1];
}

void DecodeResponseFrame(const uint8_t* frame, uint32_t length, BrxResponse& response)
{
    response.command = frame[1] & 0x7F;
    response.responseCode = frame[2];
    response.status = frame[length - 2];
    // A frame of 5 bytes gives length 0, and the data area keeps its former bytes.
    response.dataLength = static_cast<int32_t>(length - kResponseOverheadBytes);
    if (response.dataLength > 0)
        std::memcpy(response.data, frame + 3, static_cast<size_t>(response.dataLength));
}

}  // namespace BRX
