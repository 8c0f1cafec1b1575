// One received datagram of the scan stream, in storage made once before reception starts.
#pragma once

#include <cstdint>
#include <vector>

namespace opix {

struct PacketRecord {
    // Holds any UDP datagram.
    static constexpr int32_t kCapacityBytes = 66000;

    PacketRecord() : length(0), capacity(kCapacityBytes), data(kCapacityBytes, '\0') {}

    int32_t length;
    int32_t capacity;
    std::vector<char> data;
};

} // namespace opix
