// A device on Ethernet ("ETH") over TCP or UDP: source and destination address and port, and the protocol.
#pragma once

#include "ConnectionType.h"

#include <cstdint>
#include <string>

class CConnectionTypeTCP : public CConnectionType {
public:
    CConnectionTypeTCP() { Reset(); }

    void Reset() override;
    void InitGuard() override;
    virtual void Init(const std::string& protocol, const std::string& sourceAddress, int32_t sourcePort,
                      const std::string& destinationAddress, int32_t destinationPort, int32_t reserved);

    const std::string& GetSourceAddress() const { return m_sourceAddress; }
    int32_t GetSourcePort() const { return m_sourcePort; }
    const std::string& GetDestinationAddress() const { return m_destinationAddress; }
    int32_t GetDestinationPort() const { return m_destinationPort; }
    // "TCP" or "UDP".
    const std::string& GetProtocol() const { return m_protocol; }
    int32_t GetReserved() const { return m_reserved; }

private:
    std::string m_sourceAddress;
    int32_t m_sourcePort = 0;
    std::string m_destinationAddress;
    int32_t m_destinationPort = 0;
    std::string m_protocol;
    int32_t m_reserved = 0;
};
