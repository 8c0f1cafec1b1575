// Loopback endpoints for network tests: everything stays on 127.0.0.1 and ports are chosen by the system
// (port 0). Where the code under test insists on being given a port of its own, FreeUdpPort asks the
// system for one and hands it on.
#pragma once

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <cstdint>

inline const char* LoopbackHost()
{
    return "127.0.0.1";
}

inline uint16_t FreeUdpPort()
{
    Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress(LoopbackHost(), 0), false, false);
    return probe.address().port();
}
