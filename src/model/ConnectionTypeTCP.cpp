/*
 * Stores the endpoints and the protocol of a network connection exactly as they are given, so
 * checking addresses, port ranges or the protocol name is up to the caller; InitGuard always
 * throws, and the values come in through Init.
 */
#include "ConnectionTypeTCP.h"

#include "core/ZavException.h"

void CConnectionTypeTCP::Reset()
{
    m_sourceAddress.clear();
    m_sourcePort = 0;
    m_destinationAddress.clear();
    m_destinationPort = 0;
    m_protocol.clear();
    m_reserved = 0;
}

void CConnectionTypeTCP::InitGuard()
{
    throw ZavCfgException("ConnectionTypeTCP - init - inappropriate Init call");
}

void CConnectionTypeTCP::Init(const std::string& protocol, const std::string& sourceAddress, int32_t sourcePort,
                              const std::string& destinationAddress, int32_t destinationPort, int32_t reserved)
{
    m_protocol = protocol;
    m_sourceAddress = sourceAddress;
    m_sourcePort = sourcePort;
    m_destinationAddress = destinationAddress;
    m_destinationPort = destinationPort;
    m_reserved = reserved;
}
