// Logical channels of the camera control protocol and the sizes every layer agrees on.
#pragma once

#include <cstdint>

namespace tavol_proto {

const uint32_t kControlChannel = 0x100;
const uint32_t kRequestControlChannel = 0x200;
const uint32_t kErrorChannel = 0x1000;
const uint32_t kCompoundChannel = 0x10000;

// Bytes of the head before a control message's body: channel, sequence, length, id, transaction.
const uint32_t kControlHeadBytes = 20;
// The requester sees a reply without channel, sequence and length.
const uint32_t kReplyOffsetInMessage = 12;
const uint32_t kMaxDatagramBytes = 1200;
const uint32_t kSegmentHeadBytes = 20;
const uint32_t kMaxSegmentPayloadBytes = kMaxDatagramBytes - kSegmentHeadBytes;
const uint32_t kLastSegmentBit = 0x80000000u;
const uint32_t kErrorMessageBytes = 164;

} // namespace tavol_proto
