// Builders of scan stream datagrams as a camera sends them: data packets, and parity packets over a group.
#pragma once

#include <opix/StringUtils.h>

#include <string>
#include <vector>

inline std::string dataPacket(uint32_t number, uint32_t scanId, uint32_t blockId, const std::string& payload)
{
    return opix::u32ToString(number) + opix::u32ToString(4) + opix::u32ToString(0) + opix::u32ToString(scanId) +
           opix::u32ToString(blockId) + payload;
}

// The parity packet after a group: the exclusive or of the group's bytes from offset 20 on.
inline std::string parityPacket(uint32_t number, const std::vector<std::string>& group)
{
    std::string parity = opix::u32ToString(number) + opix::u32ToString(8) + opix::u32ToString(0) +
                         opix::u32ToString(0xFFFFFFFF) + opix::u32ToString(0);
    parity.resize(group.front().size(), '\0');
    for (const std::string& packet : group)
        for (size_t i = 20; i < packet.size(); ++i)
            parity[i] = static_cast<char>(parity[i] ^ packet[i]);
    return parity;
}
