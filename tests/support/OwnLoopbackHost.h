// A loopback address of the caller's own, 127.a.b.c, for a peer of a test and the program it talks to. The
// address is drawn from this process's id (a.b) and a count (c), so no other test process running beside
// this one gets it, and no two peers of one test share one until 254 more have been drawn. On its own
// address a test binds the ports that its protocol fixes, or lets the program under test bind the port it is
// configured with, without another process taking that port first, as it could on a shared 127.0.0.1 port
// that was probed free and released. The fixed ports stay below the range the system draws ports from for
// port 0, so that a socket bound to the any-address by another process cannot hold them either.
// 127.0.0.1, which a core run by hand uses, is never drawn.
#pragma once

#include <unistd.h>

#include <atomic>
#include <string>

// Each call draws the next address; keep the text when the same peer is addressed again.
inline std::string OwnLoopbackHost()
{
    // Process ids below 255 * 256 = 65280 (the default limit is 32768) give each process its own a.b.
    static constexpr unsigned kSecondBytes = 255;  // a: 1..255, never 0 (127.0.x.x holds 127.0.0.1)
    static constexpr unsigned kThirdBytes = 256;   // b: 0..255
    static constexpr unsigned kFourthBytes = 254;  // c: 1..254, never the broadcast 127.255.255.255
    static std::atomic<unsigned> drawn{0};
    const unsigned pid = static_cast<unsigned>(::getpid()) % (kSecondBytes * kThirdBytes);
    const unsigned count = drawn++;
    return "127." + std::to_string(1 + pid / kThirdBytes) + "." + std::to_string(pid % kThirdBytes) + "." +
           std::to_string(1 + count % kFourthBytes);
}
