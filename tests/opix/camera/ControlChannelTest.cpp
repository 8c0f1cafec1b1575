// A control channel with its reader thread, and the request layer's wait for a reply from another thread.
#include "ComEthernet.h"
#include "Control.h"
#include "IComListener.h"
#include "LogCapture.h"
#include "Physical.h"
#include "UDPConnectionClassic.h"
#include "UdpSocket.h"

#include <opix/StringUtils.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace opix;

namespace {
// The channel calls onData from its reader thread while the test thread polls count(), so both
// take the lock. A test may index datagrams without it only once count() has shown the entry and
// no more datagrams are on their way.
class CollectingListener : public IComListener {
public:
    int32_t onData(const std::string& datagram) override
    {
        std::lock_guard<std::mutex> guard(lock);
        datagrams.push_back(datagram);
        return static_cast<int32_t>(datagram.size());
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return datagrams.size();
    }
    std::mutex lock;
    std::vector<std::string> datagrams;
};

// The far end of the channel on loopback. It opens with port 0 so that the system picks a free
// one, which port() then tells; fixed ports could collide between tests.
struct Peer {
    Peer() { socket.open("", 0, "127.0.0.1", 0, 65536, 65536); }
    int port() { return static_cast<int>(socket.getLocalPort()); }
    UDPConnectionClassic socket;
};

// Polls up to 200 times with 5 ms between, so about one second at least before it gives up. The
// condition is evaluated once more at the end, so it must stay true once reached: a passing state
// could be seen in the loop and missed in the result.
bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 200 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}
} // namespace

TEST(ComEthernet, PadsWritesToWholeWordsAndDeliversReceivedDatagrams)
{
    Peer peer;
    ComEthernet channel(new UDPConnectionClassic());
    EXPECT_NE(0u, channel.getLocalPort());
    channel.setAddress("127.0.0.1", peer.port(), 500);
    ASSERT_EQ(0, channel.open());
    EXPECT_EQ(0x7F000001u, channel.getLocalAddress());
    char buffer[64];
    // The return value counts the caller's bytes, while the wire carries whole 4-byte words: 21
    // bytes arrive as 24, and 20 need no padding.
    EXPECT_EQ(21, channel.write(std::string(21, 'a').data(), 21));
    EXPECT_EQ(24, peer.socket.read(buffer, sizeof(buffer), 1000));
    EXPECT_EQ(20, channel.write(std::string(20, 'b').data(), 20));
    EXPECT_EQ(20, peer.socket.read(buffer, sizeof(buffer), 1000));

    CollectingListener listener;
    EXPECT_EQ(0, channel.startReader(&listener));
    // A second start while the reader runs is refused with -5 and leaves the first one working, as
    // the delivery below shows.
    EXPECT_EQ(-5, channel.startReader(&listener));
    // The peer was opened without a remote address; it knows where to send only from the datagrams
    // it read above, so those reads must come first.
    peer.socket.sendTo("ping", 4, *peer.socket.getRemoteAddress());
    ASSERT_TRUE(waitFor([&] { return listener.count() == 1; }));
    EXPECT_EQ("ping", listener.datagrams[0]);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, channel.stopReader());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // Stopping twice is no error: the second call finds no reader and still returns 0.
    EXPECT_EQ(0, channel.stopReader());
    EXPECT_EQ(0, channel.startReader(&listener)) << "a stopped reader can be started anew";
    EXPECT_EQ(0, channel.close());
}

// What has arrived on a channel is handled when readWaiting returns, whether the reader thread took it or
// the caller read it: so a request made after it cannot meet a reply that came before it was sent.
TEST(ComEthernet, ReadWaitingReturnsWhenEveryArrivedDatagramWasHandled)
{
    Peer peer;
    ComEthernet channel(new UDPConnectionClassic());
    channel.setAddress("127.0.0.1", peer.port(), 500);
    ASSERT_EQ(0, channel.open());
    char buffer[8];
    // This exchange gives the peer the channel's address, which the sendTo calls in the loop
    // depend on.
    ASSERT_EQ(4, channel.write("ping", 4));
    ASSERT_EQ(4, peer.socket.read(buffer, sizeof(buffer), 1000));
    EXPECT_EQ(0, channel.readWaiting()) << "no reader, no listener: nothing is read";

    CollectingListener listener;
    ASSERT_EQ(0, channel.startReader(&listener));
    for (int round = 0; round < 50; ++round) {
        // The count is taken before sending and compared right after readWaiting, without waitFor:
        // polling here would hide a readWaiting that returns too early.
        const size_t before = listener.count();
        for (int i = 0; i < 3; ++i)
            peer.socket.sendTo("late", 4, *peer.socket.getRemoteAddress());
        // Only the sign is checked, because how the three datagrams are shared between the reader
        // thread and this call varies from round to round.
        EXPECT_GE(channel.readWaiting(), 0);
        EXPECT_EQ(before + 3, listener.count()) << "round " << round;
    }
    EXPECT_EQ(0, channel.close());
}

TEST(ComEthernet, RefusesABroadcastPeer)
{
    LogCapture log;
    ComEthernet channel(new UDPConnectionClassic());
    channel.setAddress("255.255.255.255", 9, 500);
    EXPECT_EQ(-2, channel.open());
    EXPECT_TRUE(log.contains("Couldn't open UDP connection. WinSock2 Errorcode: "));
}

// transact blocks the test thread until the reader thread hands the reply to physical, which
// passes it on to control by its channel word. The camera therefore needs a third thread.
TEST(Control, TakesTheAnswerToTheWaitingRequestAsItsReply)
{
    Peer peer;
    ComEthernet channel(new UDPConnectionClassic());
    channel.setAddress("127.0.0.1", peer.port(), 500);
    ASSERT_EQ(0, channel.open());
    tavol_proto::Physical physical("ctl");
    tavol_proto::Control control("ctl", 2000);
    control.setPhysical(&physical);
    physical.addChannel(&control);
    physical.setCom(&channel);
    // The layers are wired before the reader starts, since from then on datagrams may reach
    // physical on another thread.
    ASSERT_EQ(0, channel.startReader(&physical));

    std::thread camera([&] {
        char buffer[64];
        int received = peer.socket.read(buffer, sizeof(buffer), 2000);
        // A failed ASSERT only leaves this lambda. No reply is sent then, and transact ends by its
        // 2000 ms timeout instead of hanging.
        ASSERT_EQ(20, received);
        // The words at offsets 4 and 16 of the request, its sequence and transaction numbers, are
        // copied into the reply.
        const std::string reply = tavol_proto::Control::buildMessage(stringToU32(std::string(buffer + 4, 4)), 0x20001,
                                                                     stringToU32(std::string(buffer + 16, 4)),
                                                                     u32ToString(2) + u32ToString(0));
        peer.socket.sendTo(reply.data(), static_cast<int>(reply.size()), *peer.socket.getRemoteAddress());
    });
    std::string reply;
    EXPECT_EQ(0, control.transact(2, "", reply));
    camera.join();
    // The reply starts at the message id: the first three header words are stripped, then come id
    // 0x20001, transaction 2 of the first request, and the two payload words.
    EXPECT_EQ(u32ToString(0x20001) + u32ToString(2) + u32ToString(2) + u32ToString(0), reply);
    // Closed while physical and control still exist: they are declared after the channel and so
    // destroyed before it, though its reader was given physical.
    channel.close();
}
