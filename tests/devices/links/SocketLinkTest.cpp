/*
 * Checks the UDP and TCP links against real sockets on loopback addresses, with the test holding
 * the other end as the peer. The UDP part shows that datagrams become one continuous run of bytes
 * that can be read in pieces. The TCP part shows how the link keeps received bytes and connects
 * again when the peer breaks the connection. Waiting time is counted on a manual clock, and
 * failures arrive as the link's own exception type with the cause nested inside.
 */
#include "devices/links/LinkExceptions.h"
#include "devices/links/Tcpip.h"
#include "devices/links/Udp.h"
#include "support/LoopbackPort.h"
#include "support/OwnLoopbackHost.h"
#include "support/ManualClock.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>
#include "support/ByteSequence.h"

namespace {


// The link binds a port of its own: on an address of this test's own, where no other process can take it.
class UdpLinkTest : public ::testing::Test {
protected:
    static constexpr uint16_t kLinkPort = 4023;

    // The members are built in the order of their declaration: the peer first gets a free port
    // from the system, and the link then needs that port as its destination. The peer is connected
    // last, to the fixed port the link has bound, so that its sendBytes needs no address.
    UdpLinkTest()
        : peer(Poco::Net::SocketAddress(OwnLoopbackHost(), 0), false, false),
          link(PeerHost(), kLinkPort, PeerHost(), peer.address().port(), clock)
    {
        peer.connect(Poco::Net::SocketAddress(PeerHost(), kLinkPort));
    }

    std::string PeerHost() const { return peer.address().host().toString(); }

    void PeerSends(const std::vector<uint8_t>& datagram) { peer.sendBytes(datagram.data(), static_cast<int>(datagram.size())); }

    // Clock and peer must stay declared before the link, whose construction uses both.
    CManualClock clock;
    Poco::Net::DatagramSocket peer;
    UDP::CUDP link;
};

TEST_F(UdpLinkTest, ADatagramIsTakenInPiecesWithoutReceivingAgain)
{
    const auto datagram = Sequence(100);
    PeerSends(datagram);
    std::vector<uint8_t> first(40);
    EXPECT_EQ(link.ReadData(first.data(), 40), 40u);
    // A datagram socket drops what a receive call leaves over, so the remaining 60 bytes must be
    // held by the link itself.
    EXPECT_EQ(link.ReadInQueSize(), 60u);
    std::vector<uint8_t> rest(100);
    EXPECT_EQ(link.ReadData(rest.data(), 100), 60u);
    first.insert(first.end(), rest.begin(), rest.begin() + 60);
    EXPECT_EQ(first, datagram);
    // With nothing left, the read returns 0 and raises no exception.
    EXPECT_EQ(link.ReadData(rest.data(), 100), 0u);
}

TEST_F(UdpLinkTest, AShortOrEmptyDatagramAtTheHeadHidesNoneBehindIt)
{
    // The socket itself reports only the length of its next datagram; the link counts them all.
    PeerSends(Sequence(10, 0));
    PeerSends({});
    PeerSends(Sequence(85, 10));
    PeerSends(Sequence(85, 95));
    const int64_t before = clock.NowMs();
    EXPECT_FALSE(link.WaitForInQue(180, 5000));
    EXPECT_EQ(clock.NowMs(), before) << "enough bytes were there at once";
    EXPECT_EQ(link.ReadInQueSize(), 180u);
    std::vector<uint8_t> buffer(180);
    EXPECT_EQ(link.ReadDataWaiting(buffer.data(), 180, 200), 180u);
    EXPECT_EQ(buffer, Sequence(180, 0)) << "in the order sent, nothing lost";
}

TEST_F(UdpLinkTest, WaitForInQueCountsTimeOnTheClock)
{
    // False means that enough bytes are there, which holds for zero bytes without any wait; true
    // means that the time ran out.
    EXPECT_FALSE(link.WaitForInQue(0, 1000));
    const int64_t before = clock.NowMs();
    EXPECT_TRUE(link.WaitForInQue(ICOMM::IComm::kAnyByte, 5000));
    EXPECT_GE(clock.NowMs() - before, 5000);
    PeerSends({1});
    EXPECT_FALSE(link.WaitForInQue(ICOMM::IComm::kAnyByte, 5000));
}

// The peer is connected to the link's port and accepts datagrams from there alone, so the arrival
// also confirms the sender's address.
TEST_F(UdpLinkTest, SendGoesToTheConnectedPeer)
{
    const auto bytes = Sequence(7, 3);
    link.WriteData(bytes.data(), 7);
    std::vector<uint8_t> received(64);
    const int n = peer.receiveBytes(received.data(), 64);
    received.resize(static_cast<size_t>(n));
    EXPECT_EQ(received, bytes);
}

TEST_F(UdpLinkTest, FlushInEmptiesTheRingAndTheSocket)
{
    PeerSends(Sequence(50));
    uint8_t one[1];
    // Reading one byte of 50 leaves 49 inside the link, while the next 10 still wait in the
    // socket. The flush has to clear both places.
    link.ReadData(one, 1);
    PeerSends(Sequence(10));
    link.FlushIn();
    EXPECT_EQ(link.ReadInQueSize(), 0u);
}

TEST_F(UdpLinkTest, TimeOutsAreSetAndReadBack)
{
    uint32_t readMs = 0;
    uint32_t writeMs = 0;
    link.GetTimeout(readMs, writeMs);
    EXPECT_EQ(readMs, 5000u);
    EXPECT_EQ(writeMs, 5000u);
    link.SetTimeout(50, 700);
    link.GetTimeout(readMs, writeMs);
    EXPECT_EQ(readMs, 50u);
    EXPECT_EQ(writeMs, 700u);
}

TEST_F(UdpLinkTest, ClosedLinkRaisesItsOwnFamily)
{
    // After Close a write is an error. The cause from the socket layer travels along as the nested
    // exception.
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    uint8_t byte = 0;
    try {
        link.WriteData(&byte, 1);
        FAIL();
    } catch (const UDP::UDPException& e) {
        EXPECT_EQ(e.message(), "UDP write data failed (CUDP::WriteData).");
        EXPECT_STREQ(e.name(), "UDP Communication interface - exception");
        ASSERT_NE(e.nested(), nullptr);
    }
}

class TcpLinkTest : public ::testing::Test {
protected:
    // The server must listen before the link connects in its constructor, and the link must have
    // connected before acceptConnection can return. The declaration order of the members
    // guarantees this.
    TcpLinkTest()
        : server(Poco::Net::SocketAddress(LoopbackHost(), 0)),
          link(LoopbackHost(), server.address().port(), clock), peer(server.acceptConnection())
    {
    }

    // A stream may deliver the bytes in several parts, so it receives until n are there. If the
    // peer's stream ends earlier, the shorter result makes the caller's comparison fail.
    std::vector<uint8_t> PeerReceives(size_t n)
    {
        std::vector<uint8_t> bytes(n);
        size_t got = 0;
        while (got < n) {
            const int r = peer.receiveBytes(bytes.data() + got, static_cast<int>(n - got));
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        bytes.resize(got);
        return bytes;
    }

    CManualClock clock;
    Poco::Net::ServerSocket server;
    TCPIP::CTCPIP link;
    Poco::Net::StreamSocket peer;
};

TEST_F(TcpLinkTest, ReadsTakeOnlyWhatTheSocketHolds)
{
    const auto bytes = Sequence(10);
    peer.sendBytes(bytes.data(), 10);
    std::vector<uint8_t> buffer(20);
    EXPECT_EQ(link.ReadInQueSize(), 10u);
    EXPECT_EQ(link.ReadData(buffer.data(), 4), 4u);
    // Asks for 16 bytes but gets the 6 that are left, once the waiting time has passed.
    EXPECT_EQ(link.ReadDataWaiting(buffer.data() + 4, 16, 100), 6u);
    buffer.resize(10);
    EXPECT_EQ(buffer, bytes);
}

TEST_F(TcpLinkTest, APeerThatResetsIsReconnectedAndTheSendRepeated)
{
    peer.setLinger(true, 0);  // close with a reset, as a card that drops the connection does
    peer.close();
    const auto bytes = Sequence(5, 1);
    // The link finds the connection reset, connects again and sends the whole block once more,
    // without the caller noticing. The server must then accept the new connection to see the
    // bytes.
    link.WriteData(bytes.data(), 5);
    peer = server.acceptConnection();
    EXPECT_EQ(PeerReceives(5), bytes);
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(TcpLinkTest, AStreamThatEndsOrIsResetIsConnectedAgainAtTheNextRead)
{
    // The second round runs on the connection that the link made in the first, so a link that has
    // recovered once must be able to do so again.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "ended");
        const auto before = Sequence(3, 7);
        peer.sendBytes(before.data(), 3);
        // With false the close ends the stream in the normal way; with true and zero seconds it
        // sends a reset.
        peer.setLinger(reset, 0);
        peer.close();
        // The break is reported at once instead of being waited out; bytes sent before it are kept.
        std::vector<uint8_t> buffer(8);
        try {
            // Three bytes are there and eight are asked for. No more can come over the broken
            // connection, so waiting out the 5000 ms would be pointless.
            link.WaitForInQue(8, 5000);
            FAIL() << "the break is reported";
        } catch (const TCPIP::TCPIPException& e) {
            EXPECT_EQ(e.message(), "TCPIP reading queue size failed (CTCPIP::ReadInQueSize).");
            ASSERT_NE(e.nested(), nullptr);
            EXPECT_NE(e.nested()->message().find(reset ? "reset" : "ended"), std::string::npos)
                << e.nested()->message();
        }
        // Holds in the second round too, so the read at the end of the first has not used up any
        // waiting time either.
        EXPECT_EQ(clock.NowMs(), 0);
        // The three bytes survive the change of connection, and this same read also makes the new
        // one.
        EXPECT_EQ(link.ReadData(buffer.data(), 8), 3u);
        buffer.resize(3);
        EXPECT_EQ(buffer, before);
        EXPECT_TRUE(link.IsOpen());
        peer = server.acceptConnection();  // the link connected again already
        const auto after = Sequence(4, 40);
        peer.sendBytes(after.data(), 4);
        buffer.resize(4);
        EXPECT_EQ(link.ReadDataWaiting(buffer.data(), 4, 1000), 4u);
        EXPECT_EQ(buffer, after);
    }
}

TEST_F(TcpLinkTest, OtherSendFailuresRaiseTheWriteMessage)
{
    // A link closed by its own side is not connected again by a write, unlike one that the peer
    // has reset.
    link.Close();
    uint8_t byte = 0;
    try {
        link.WriteData(&byte, 1);
        FAIL();
    } catch (const TCPIP::TCPIPException& e) {
        EXPECT_EQ(e.message(), "TCPIP write data failed (CTCPIP::WriteData).");
        EXPECT_NE(e.nested(), nullptr);
    }
}

TEST(TcpLinkOpenTest, RefusedConnectionRaisesTheOpenMessage)
{
    // A port held bound without listening refuses connections, and no other process can listen on it.
    Poco::Net::ServerSocket notListening;
    // bind reserves the port but does not listen, so the constructor below fails while it opens
    // the connection.
    notListening.bind(Poco::Net::SocketAddress(LoopbackHost(), 0));
    try {
        TCPIP::CTCPIP link(LoopbackHost(), notListening.address().port());
        FAIL();
    } catch (const TCPIP::TCPIPException& e) {
        EXPECT_EQ(e.message(), "TCPIP open device failed (CTCPIP::Open).");
    }
}

}  // namespace
