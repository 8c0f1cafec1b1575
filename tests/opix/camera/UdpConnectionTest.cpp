// The library's UDP sockets on 127.0.0.1 with ports the system chooses.
#include "UDPConnectionAsynch.h"
#include "UDPConnectionClassic.h"
#include "UdpSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace opix;

namespace {
// Short enough to wait out in full, for reads that are meant to time out.
const uint32_t kShortWaitMs = 100;

// Address for sendTo() on this machine. The port is the plain number from getLocalPort(), not yet
// in network byte order.
sockaddr_in loopback(uint32_t port)
{
    in_addr address;
    udpsocket::parseIpv4("127.0.0.1", address);
    return udpsocket::makeAddress(address, static_cast<int>(port));
}
} // namespace

TEST(UDPConnectionClassic, TalksToAPeerAndTimesOutWithoutTraffic)
{
    UDPConnectionClassic server;
    // An empty peer address leaves the server unconnected, and local port 0 lets the system
    // choose, so tests running side by side do not collide.
    ASSERT_EQ(0, server.open("", 0, "127.0.0.1", 0, 65536, 65536));
    EXPECT_NE(0u, server.getLocalPort()) << "the system's choice is read back";
    UDPConnectionClassic client;
    ASSERT_EQ(0, client.open("127.0.0.1", static_cast<int>(server.getLocalPort()), "", 0, 65536, 65536));
    EXPECT_EQ(5, client.send("hello", 5));
    char buffer[16];
    EXPECT_EQ(5, server.read(buffer, sizeof(buffer), 1000));
    // The remote address is that of the sender of the datagram just read. sin_port is in network
    // byte order, hence ntohs().
    EXPECT_EQ(client.getLocalPort(), ntohs(server.getRemoteAddress()->sin_port));
    EXPECT_EQ(htonl(INADDR_LOOPBACK), client.getLocalAddress()->sin_addr.s_addr);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, server.read(buffer, sizeof(buffer), kShortWaitMs));
    // Allows 5 ms for clock and timer granularity: a wait of at least 95 ms passes.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortWaitMs - 5));

    EXPECT_EQ(-1, server.send("x", 1)) << "not connected";
    // A loss rate of 0 must drop nothing, so the read that follows can count on the datagram.
    EXPECT_EQ(4, client.sendWithLoss("lose", 4, 0.0f));
    EXPECT_EQ(4, server.read(buffer, sizeof(buffer), 1000));
    EXPECT_EQ(6, client.send("toolong", 6));
    EXPECT_EQ(-1, server.read(buffer, 3, 1000)) << "a datagram longer than the buffer is an error";
}

TEST(UDPConnectionClassic, BroadcastPeerIsNotConnectedAndHostNamesAreRefused)
{
    UDPConnectionClassic broadcast;
    // open() succeeds for the broadcast address, but the socket then has neither a peer nor a
    // local port: send() fails while sendTo(), which names its target, works.
    ASSERT_EQ(0, broadcast.open("255.255.255.255", 9, "127.0.0.1", 0, 1024, 1024));
    EXPECT_EQ(0u, broadcast.getLocalPort());
    EXPECT_EQ(-1, broadcast.send("x", 1));
    UDPConnectionClassic receiver;
    receiver.open("", 0, "127.0.0.1", 0, 1024, 1024);
    EXPECT_EQ(1, broadcast.sendTo("x", 1, loopback(receiver.getLocalPort())));

    UDPConnectionClassic named;
    named.open("", 0, "", 0, 1024, 1024);
    // The name is refused even though it stands for this machine: connect() wants a numeric
    // address. The socket has no peer afterwards, so send() fails too.
    EXPECT_EQ(-1, named.connect("localhost", 9));
    EXPECT_EQ(-1, named.send("x", 1));
}

TEST(UDPConnectionAsynch, CancelEndsAWaitingReadAndStaysSetUntilUsed)
{
    UDPConnectionAsynch socket;
    ASSERT_EQ(0, socket.open("", 0, "", 0, 10240, 1 << 20));
    EXPECT_NE(0u, socket.getLocalPort());
    EXPECT_EQ(-1, socket.recv(nullptr, 0));
    char buffer[16];
    // The read has no time limit and therefore runs on a thread of its own. If cancelRead() did
    // not end it, blocked.get() would hang.
    auto blocked = std::async(std::launch::async,
                              [&] { return socket.read(buffer, sizeof(buffer), IUDPConnection::kWaitForeverMs); });
    // Gives the other thread time to start waiting. Should it be slower, the cancel comes first
    // and still ends the read, because it stays set until a read uses it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    socket.cancelRead();
    EXPECT_EQ(0, blocked.get());

    // Now no read is waiting: the cancel is kept, ends the next read at once in spite of its
    // endless wait, and is used up by it. The read after that runs its full time.
    socket.cancelRead();
    EXPECT_EQ(0, socket.read(buffer, sizeof(buffer), IUDPConnection::kWaitForeverMs));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, socket.read(buffer, sizeof(buffer), kShortWaitMs)) << "the next read waits again";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortWaitMs - 5));

    UDPConnectionClassic peer;
    peer.open("", 0, "127.0.0.1", 0, 1024, 1024);
    ASSERT_EQ(0, socket.connect("127.0.0.1", static_cast<int>(peer.getLocalPort())));
    EXPECT_EQ(3, socket.send("abc", 3));
    EXPECT_EQ(3, peer.read(buffer, sizeof(buffer), 1000));
    // The peer was opened without a remote address, so it answers with sendTo() to the port the
    // socket has after connect().
    EXPECT_EQ(2, peer.sendTo("hi", 2, loopback(socket.getLocalPort())));
    EXPECT_EQ(2, socket.read(buffer, sizeof(buffer), 1000));
    EXPECT_EQ(-1, socket.connect("camera.local", 1));
    EXPECT_EQ(-1, socket.send("x", 1)) << "a failed connect leaves no socket";
}
