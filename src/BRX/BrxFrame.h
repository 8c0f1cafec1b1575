// The card's request and response frames as pure byte work: no link, no waiting, no logging.
// Request: L, command, data, checksum. Response: L, command (bit 7 is dropped), response code, data,
// status, checksum. The checksum is the low byte of the sum of all bytes before it.
#pragma once

#include "BRX/BrxRequest.h"
#include "BRX/BrxResponse.h"

#include <cstdint>

namespace BRX {

// Whether a request with this much data fits the one-byte length field.
bool RequestFits(uint32_t dataLength);

// Writes the request frame into 'frame' (room for kMaxFrameBytes) and returns its length. The request
// must fit (RequestFits).
uint32_t EncodeRequestFrame(const BrxRequest& request, uint8_t* frame);

// Whether the last byte of the frame of 'length' bytes is the checksum of the others.
bool FrameChecksumMatches(const uint8_t* frame, uint32_t length);

// Fills the record from a response frame of 'length' (5 to 255) bytes whose checksum was checked.
void DecodeResponseFrame(const uint8_t* frame, uint32_t length, BrxResponse& response);

}  // namespace BRX
