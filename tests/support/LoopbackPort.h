// Loopback endpoints for network tests. A peer that binds port 0 and keeps its socket is safe on the shared
// 127.0.0.1. A port that the code under test binds itself goes on an address of the test's own
// (OwnLoopbackHost.h): a port probed free here and released can be taken by another process before the code
// binds it.
#pragma once

#include "OwnLoopbackHost.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <cstdint>

inline const char* LoopbackHost()
{
    return "127.0.0.1";
}

// A port that was free on 127.0.0.1 a moment ago: only for a test that needs a number and binds nothing on
// it. Kept for callers written before OwnLoopbackHost; for a port to bind later use OwnLoopbackHost.
inline uint16_t FreeUdpPort()
{
    Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress(LoopbackHost(), 0), false, false);
    return probe.address().port();
}
