// The segment layer of the control protocol (logical channel 0x10000): cuts messages longer than one
// datagram into paced segments and rebuilds long incoming messages from theirs.
#pragma once

#include "UpperProtocol.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavol_proto {

class Compound : public UpperProtocol {
public:
    static constexpr uint32_t kSegmentPauseMs = 50;
    // No reply of the camera comes near this; a longer stream of segments is not a message.
    static constexpr size_t kMaxMessageBytes = 16u << 20;

    Compound(const std::string& name, uint32_t timeoutMs);

    // Sends every segment through the physical layer, 50 ms apart; returns 0.
    int sendSegmented(const std::string& message);
    int32_t onMessage(const std::string& segment) override;

    // The datagrams sendSegmented sends for a message, in order.
    static std::vector<std::string> segment(const std::string& message);

private:
    void startMessage(const std::string& payload);
    // False (and the partial message dropped) when the payload would make it longer than kMaxMessageBytes.
    bool append(const std::string& payload);

    std::mutex m_sendLock;
    bool m_inProgress;
    uint32_t m_lastSegment;
    std::string m_assembled;
    uint32_t m_timeoutMs;
};

} // namespace tavol_proto
