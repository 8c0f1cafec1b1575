// The Ethernet frame grabber against a scan stream sent from 127.0.0.1: parameters, connect checks, buffer
// ring, scan ids and losses, stop, ring overflow, callbacks, parity recovery and heartbeats.
#include "FGEthernet.h"
#include "FakeCamera.h"
#include "LogCapture.h"
#include "QuickPeers.h"
#include "ScanStreamPackets.h"
#include "UDPConnectionAsynch.h"

#include <opix/Component.h>
#include <opix/DataFormat.h>
#include <opix/FGEthernetParameters.h>
#include <opix/FrameGrabberStatus.h>
#include <opix/OpixBuffer.h>
#include <opix/SubComponent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace opix;

namespace {
// Runs the Ethernet frame grabber against a simulated camera on loopback. Grabber wraps the
// grabber under test with its parameters and builds numbered data packets; StreamCamera sends them
// from the same socket whose port is configured as the camera port, and receives what the grabber
// sends back. A test configures, connects, starts grabbing, sends scans and then fetches buffers,
// and that order matters because connect fixes the buffer layout. The receiver works concurrently
// with the test, so tests synchronise by a timed fetch, by polling the log or a counter, or by
// watching the kernel's receive queue.
const int kFetchWaitMs = 3000;
// Blocks larger than this are followed by a short sleep in sendScan; smaller ones go out back to
// back.
const unsigned kPacedBlockBytes = 16384;

// Describes a scan as one component of height 1 with a single byte field, so the scan size the
// grabber derives from the format is exactly the number passed in.
std::string scanFormat(unsigned bytes)
{
    DataFormat format;
    auto* component = new Component(nullptr);
    component->setName("Scan");
    component->setValueType("SCAN");
    component->setHeight(1);
    auto* field = new SubComponent;
    field->setName("Data");
    field->setSize(bytes);
    field->setWidth(bytes);
    field->setValueType("BYTE");
    component->addSubComponent(field);
    format.addComponent(component);
    return format.toString();
}

// The camera's side of the scan stream: a socket on 127.0.0.1 that sends to the grabber's data port.
class StreamCamera {
public:
    StreamCamera() : m_socket(FakeCamera::boundSocket()) {}
    ~StreamCamera() { ::close(m_socket); }
    int port() const { return FakeCamera::portOf(m_socket); }
    void send(uint16_t grabberPort, const std::string& datagram)
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(grabberPort);
        ::sendto(m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    }
    // Gives an empty string on time-out or error, so a comparison with the expected text fails
    // instead of blocking. A datagram longer than 256 bytes would be cut.
    std::string receive(int timeoutMs)
    {
        pollfd readable{m_socket, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) <= 0)
            return "";
        char buffer[256];
        ssize_t received = ::recv(m_socket, buffer, sizeof(buffer), 0);
        return received > 0 ? std::string(buffer, static_cast<size_t>(received)) : "";
    }

private:
    int m_socket;
};

class Grabber {
public:
    Grabber() : grabber("grab", new UDPConnectionAsynch())
    {
        parameters = dynamic_cast<FGEthernetParameters*>(grabber.getParameters());
    }
    // Sets the values that connect checks, so it must run before connect. A test that wants one
    // deviating value overrides it afterwards. noScans is the number of scans per buffer, and
    // bufferMB is the budget for all buffers together.
    void configure(const StreamCamera& camera, unsigned scanBytes, int noScans, int bufferMB)
    {
        parameters->setCameraIP("127.0.0.1");
        parameters->setCameraPort(camera.port());
        parameters->setDataFormat(scanFormat(scanBytes));
        parameters->setNoScans(noScans);
        parameters->setBufferSize(bufferMB);
    }
    // The data port is already known once the grabber is constructed, so it can be read before
    // connect.
    uint16_t port() const { return static_cast<uint16_t>(parameters->getFrameGrabberPort()); }
    // One scan in blocks of blockBytes, each block filled with its own letter; skip leaves blocks out.
    void sendScan(StreamCamera& camera, uint32_t scanId, unsigned scanBytes, unsigned blockBytes,
                  std::initializer_list<uint32_t> skip = {})
    {
        // Each block is sent at full size, so scanBytes should be a multiple of blockBytes. For 12
        // and 4 this sends blocks 0, 1 and 2, filled with a, b and c.
        for (uint32_t block = 0; block * blockBytes < scanBytes; ++block) {
            if (std::find(skip.begin(), skip.end(), block) == skip.end())
                camera.send(port(), dataPacket(m_number, scanId, block, std::string(blockBytes, char('a' + block))));
            // Counts skipped blocks too, so a left-out block shows as a gap in the packet numbers.
            // Without this the receiver would see an unbroken sequence. The number also runs on
            // from one scan to the next.
            ++m_number;
            // Large blocks are paced so that the socket's receive buffer never overflows on a busy machine.
            if (blockBytes > kPacedBlockBytes)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Waits up to kFetchWaitMs for a buffer. A wrong status is recorded without ending the test,
    // and the pointer may then still be null, so callers check it before reading.
    OpixBuffer* fetch(int expected = 0)
    {
        OpixBuffer* buffer = nullptr;
        EXPECT_EQ(expected, grabber.getNextOpixBuffer(&buffer, kFetchWaitMs));
        return buffer;
    }

    QuickFGEthernet grabber;
    FGEthernetParameters* parameters;

private:
    uint32_t m_number = 1;
};

// Whether the UDP socket bound to the loopback port has read every datagram sent to it: its receive queue
// in the kernel's table of sockets is empty. Loopback datagrams are queued while the sender sends, so once
// the queue is empty after a send, the receiving thread has taken them.
bool receiveQueueEmpty(uint16_t port)
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the head
    char wanted[8];
    // The table prints ports as four upper-case hex digits after a colon; port 5002, for instance,
    // is looked up as ":138A".
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        // Only the port at the end of the local address is compared. The queue field has the form
        // tx:rx with eight hex digits each, so the receive count starts at position 9.
        if (local.size() >= 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            return queues.size() > 9 && std::stoul(queues.substr(9), nullptr, 16) == 0;
    }
    // A port without a row counts as not empty, so a socket that has gone is not mistaken for one
    // that has read everything.
    return false;
}

// Waits, within a generous limit, until the grabber's receiver has read everything sent to it.
bool waitUntilReceived(uint16_t port)
{
    // 6000 rounds of 10 ms allow about a minute. Success means that the datagrams have left the
    // kernel's queue, not that a buffer is complete.
    for (int i = 0; i < 6000; ++i) {
        if (receiveQueueEmpty(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Copies by length rather than up to a NUL, because lost bytes are expected as zeros and must take
// part in the comparison.
std::string scanBytes(OpixBuffer* buffer, int scan)
{
    return std::string(reinterpret_cast<const char*>(buffer->getReadPointer(scan)),
                       static_cast<size_t>(buffer->getScanSize()));
}

// The counter is atomic because the callback runs while the test's own thread polls the same
// value.
void simpleCallback(OpixBuffer*, FrameGrabber*, void* counter) { ++*static_cast<std::atomic<int>*>(counter); }
void statusCallback(OpixBuffer*, FrameGrabber*, void*, FrameGrabberStatus*) {}
} // namespace

TEST(FGEthernetParameters, StartWithTheirDefaultsAndTheDataPort)
{
    Grabber subject;
    FGEthernetParameters& p = *subject.parameters;
    EXPECT_NE(0, p.getFrameGrabberPort());
    EXPECT_EQ(1, p.getNoScans());
    EXPECT_EQ(10, p.getBufferSize());
    EXPECT_EQ(FrameGrabber::FGPOLLING, p.getMode());
    EXPECT_EQ(FrameGrabber::RELEASE_ON_NEXT, p.getRelease());
    EXPECT_EQ(0, p.getRecoveryInterval());
    EXPECT_EQ(5002, p.getCameraPort());
    EXPECT_EQ(120u, p.getHeartbeatInterval());
    EXPECT_EQ(1u, p.getVerbosity());
    EXPECT_EQ(FGEthernetParameters::DRIVER_NORMAL, p.getDriverConfiguration());
    EXPECT_EQ("", p.getCameraIP());
    EXPECT_EQ("", p.getDataFormat());
    EXPECT_FALSE(subject.grabber.isConnected());
    EXPECT_FALSE(subject.grabber.isGrabbing());

    // The two callback kinds exclude each other: setting the simple one drops the status one, and
    // asking for the dropped kind gives 6005.
    p.setCallback(&statusCallback);
    p.setCallback(&simpleCallback);
    // Starts out non-null so that the null afterwards proves the failed query cleared it.
    FrameGrabberStatusCallback status = &statusCallback;
    EXPECT_EQ(6005, p.getCallback(&status));
    EXPECT_EQ(nullptr, status);
    FrameGrabberCallback simple = nullptr;
    EXPECT_EQ(0, p.getCallback(&simple));
    EXPECT_EQ(&simpleCallback, simple);
    // Both arguments are null and no user data has been set; nothing is expected beyond the call
    // returning.
    subject.grabber.doCallback(nullptr, nullptr);

    // The starting depth of 42 must survive: before connect the call succeeds and reports a height
    // of 512 but leaves the depth as it was.
    int height = 0, width = 0, depth = 42;
    EXPECT_EQ(0, subject.grabber.imageProperties(height, width, depth));
    EXPECT_EQ(512, height);
    EXPECT_EQ(42, depth);
}

TEST(FGEthernet, ConnectRefusesIncompleteParameters)
{
    LogCapture log;
    StreamCamera camera;
    // Each row spoils one value of a configuration that is otherwise complete. With scans of 1 MB,
    // a budget of 2 MB holds only two buffers, one fewer than required; 2048 MB is 2^31 bytes,
    // just past the largest signed 32-bit value.
    struct Case {
        const char* legend;
        std::function<void(FGEthernetParameters&)> change;
        int expected;
    } cases[] = {
        {"no camera address", [](FGEthernetParameters& p) { p.setCameraIP(""); }, 6105},
        {"no data format", [](FGEthernetParameters& p) { p.setDataFormat(""); }, 6101},
        {"no scans", [](FGEthernetParameters& p) { p.setNoScans(0); }, 6100},
        {"budget below three buffers", [](FGEthernetParameters& p) { p.setBufferSize(2); }, 6100},
        {"budget of 2048 MB", [](FGEthernetParameters& p) { p.setBufferSize(2048); }, 6100},
        {"unknown mode", [](FGEthernetParameters& p) { p.setMode(static_cast<FrameGrabber::ModeType>(5)); }, 6103},
    };
    for (const Case& row : cases) {
        Grabber subject;
        subject.configure(camera, 1 << 20, 1, 10);
        // Must follow configure, which would otherwise overwrite the spoiled value.
        row.change(*subject.parameters);
        EXPECT_EQ(row.expected, subject.grabber.connect()) << row.legend;
        EXPECT_FALSE(subject.grabber.isConnected()) << row.legend;
        // A refused connect leaves the grabber unconnected, so starting fails with 6002.
        EXPECT_EQ(6002, subject.grabber.startGrab()) << row.legend;
    }
    EXPECT_TRUE(log.contains("No IP adress specified. Please use setCameraIP before calling connect()", 3));
    EXPECT_TRUE(log.contains("Number of scans (profiles) in buffer must be > 0"));
    EXPECT_TRUE(log.contains("Can not create buffers. Try increasing buffer size or decreasing 'lines per frame'"));

    Grabber badFormat;
    badFormat.configure(camera, 16, 1, 10);
    // This format is not empty, so it gets past the 6101 check and fails in parsing. The exact
    // code is left open; the test only requires it to be non-zero and to appear in the log.
    badFormat.parameters->setDataFormat("<not xml");
    int status = badFormat.grabber.connect();
    EXPECT_NE(0, status);
    EXPECT_TRUE(log.contains("Error in data format code=" + std::to_string(status)));
    EXPECT_TRUE(log.contains("Dataformat is <not xml"));
}

TEST(FGEthernet, ImagePropertiesComeFromTheImageFormat)
{
    std::ifstream file(std::string(TVK_REPO_DIR) + "/tests/opix/format/data/image_v2.xml");
    std::stringstream text;
    text << file.rdbuf();
    // A file that cannot be opened leaves the text empty, which would otherwise surface later as a
    // misleading connect error.
    ASSERT_FALSE(text.str().empty());
    StreamCamera camera;
    Grabber subject;
    subject.configure(camera, 16, 1, 10);
    // Replaces the 16-byte scan format that configure has just set.
    subject.parameters->setDataFormat(text.str());
    ASSERT_EQ(0, subject.grabber.connect());
    EXPECT_EQ(DataFormat::IMAGE, subject.grabber.configType());
    // One byte for each of the 640 by 480 pixels, in line with the depth of 8 bits checked below.
    EXPECT_EQ(640 * 480, subject.grabber.dataSize());
    int height = 0, width = 0, depth = 0;
    EXPECT_EQ(0, subject.grabber.imageProperties(height, width, depth));
    EXPECT_EQ(480, height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(8, depth);
}

TEST(FGEthernet, LaysOutBuffersWithinTheBudget)
{
    StreamCamera camera;
    Grabber subject;
    subject.configure(camera, 3072, 1, 10);
    EXPECT_EQ(0, subject.grabber.setLinesPerFrame(100));
    ASSERT_EQ(0, subject.grabber.connect());
    // The second number is the buffer count: 10 MB is 10485760 bytes, and divided by 3072 bytes
    // per buffer that gives 3413, the remainder staying unused. The 100 lines per frame do not
    // enter into it. The third number matches buffersInUse.
    EXPECT_EQ("0 3413 1 0 0 0", subject.grabber.getStatus());
    EXPECT_EQ(1, subject.grabber.buffersInUse());
    EXPECT_EQ(0, subject.grabber.availableBuffers());
    // Once connected, the lines per frame can no longer be changed; the height read below is still
    // 100.
    EXPECT_EQ(6001, subject.grabber.setLinesPerFrame(7));
    int height = 0, width = 0, depth = 0;
    subject.grabber.imageProperties(height, width, depth);
    EXPECT_EQ(100, height);
    EXPECT_EQ(3072, width);

    Grabber exact;
    // The lower limit: 3 MB holds exactly three buffers of 1 MB, the fewest that connect accepts.
    exact.configure(camera, 1 << 20, 1, 3);
    ASSERT_EQ(0, exact.grabber.connect());
    EXPECT_EQ("0 3 1 0 0 0", exact.grabber.getStatus());
    ASSERT_EQ(0, exact.grabber.connect()) << "a second connect builds everything anew";
    EXPECT_EQ(0, exact.grabber.disconnect());
    EXPECT_EQ(6002, exact.grabber.disconnect());
    // Without a connection there is no ring to count, which is reported as -1 rather than 0.
    EXPECT_EQ(-1, exact.grabber.buffersInUse());
}

TEST(FGEthernet, DeliversScansWithIdsAndLostBytes)
{
    LogCapture log;
    StreamCamera camera;
    Grabber subject;
    // Two scans of 12 bytes fill one buffer, so the four scans sent below make two buffers.
    subject.configure(camera, 12, 2, 1);
    ASSERT_EQ(0, subject.grabber.connect());
    OpixBuffer* buffer = nullptr;
    // An arbitrary non-null address that is never dereferenced; the null expected after the
    // refused call then shows that the call wrote to it.
    FrameGrabberStatus* status = reinterpret_cast<FrameGrabberStatus*>(&buffer);
    EXPECT_EQ(6108, subject.grabber.getNextOpixBuffer(&buffer, &status, 0));
    EXPECT_EQ(nullptr, status);
    EXPECT_EQ(1, subject.grabber.getNextOpixBuffer(&buffer, 0)) << "nothing waiting yet";
    ASSERT_EQ(0, subject.grabber.startGrab());
    EXPECT_EQ(6003, subject.grabber.startGrab());

    // Scan 1001 lacks its middle block and 1002 its last: each ends when the next scan's first packet comes.
    subject.sendScan(camera, 1000, 12, 4, {0});
    // Packets are numbered 1 to 12 over the four scans, and numbers 1, 5 and 9 are never sent. The
    // first buffer therefore lacks two of its six blocks, as the log must say.
    subject.sendScan(camera, 1001, 12, 4, {1});
    subject.sendScan(camera, 1002, 12, 4, {2});
    // Sent complete, so the second buffer fills without needing a packet of a further scan.
    subject.sendScan(camera, 1003, 12, 4);
    buffer = subject.fetch();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(1000u, buffer->getScanID(0));
    // The scan status is the number of lost bytes, here one block of four; a complete scan has 0.
    EXPECT_EQ(4, buffer->getScanStatus(0));
    EXPECT_EQ(std::string(4, '\0') + "bbbbcccc", scanBytes(buffer, 0));
    EXPECT_EQ(1001u, buffer->getScanID(1));
    EXPECT_EQ(4, buffer->getScanStatus(1));
    EXPECT_EQ("aaaa" + std::string(4, '\0') + "cccc", scanBytes(buffer, 1)) << "lost bytes are cleared";
    EXPECT_TRUE(log.contains("lost 2 of 6 blocks in current buffer"));

    buffer = subject.fetch();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(1002u, buffer->getScanID(0));
    EXPECT_EQ(4, buffer->getScanStatus(0));
    EXPECT_EQ("aaaabbbb" + std::string(4, '\0'), scanBytes(buffer, 0));
    EXPECT_EQ(1003u, buffer->getScanID(1));
    EXPECT_EQ(0, buffer->getScanStatus(1));
    // In the default release mode the count is 1 here, as right after connect, although a buffer
    // has just been fetched. With explicit release the fetched buffer is counted as well.
    EXPECT_EQ(1, subject.grabber.buffersInUse());
    EXPECT_EQ(0, subject.grabber.stopGrab());
    EXPECT_EQ(6004, subject.grabber.stopGrab());
}

TEST(FGEthernet, StopHandsOverThePartialBufferWithItsRestMarkedLost)
{
    StreamCamera camera;
    Grabber subject;
    // Ten scans fit into a buffer but only four are sent, so only stopping can bring this buffer
    // out.
    subject.configure(camera, 8, 10, 1);
    ASSERT_EQ(0, subject.grabber.connect());
    ASSERT_EQ(0, subject.grabber.startGrab());
    for (uint32_t scan = 0; scan < 4; ++scan)
        subject.sendScan(camera, 50 + scan, 8, 8);
    // Stopping while datagrams still wait in the socket could leave some of the four scans out of
    // the buffer.
    ASSERT_TRUE(waitUntilReceived(subject.port())) << "the receiver never read the scans";
    ASSERT_EQ(0, subject.grabber.stopGrab());
    OpixBuffer* buffer = subject.fetch();
    ASSERT_NE(nullptr, buffer);
    for (int scan = 0; scan < 4; ++scan)
        EXPECT_EQ(50u + static_cast<uint32_t>(scan), buffer->getScanID(scan));
    // Scans that never arrived carry the id 0xFFFFFFFF, count all 8 of their bytes as lost and
    // read as zeros.
    for (int scan = 4; scan < 10; ++scan) {
        EXPECT_EQ(0xFFFFFFFFu, buffer->getScanID(scan));
        EXPECT_EQ(8, buffer->getScanStatus(scan));
        EXPECT_EQ(std::string(8, '\0'), scanBytes(buffer, scan));
    }
    ASSERT_EQ(0, subject.grabber.startGrab()) << "grabbing can start again";
    // There is no wait before stopping, so nothing is asserted about this scan; only the clean
    // restart and stop are.
    subject.sendScan(camera, 90, 8, 8);
    EXPECT_EQ(0, subject.grabber.stopGrab());
}

TEST(FGEthernet, FullRingStopsTheReceiverAndReportsOnce)
{
    LogCapture log;
    StreamCamera camera;
    Grabber subject;
    // Three such buffers take 1048560 of the 1048576 bytes in 1 MB. Ten blocks of 34952 bytes make
    // up one scan, and they are large enough to be paced.
    const unsigned kScanBytes = 349520; // three buffers in 1 MB
    const unsigned kBlockBytes = 34952;
    subject.configure(camera, kScanBytes, 1, 1);
    ASSERT_EQ(0, subject.grabber.connect());
    ASSERT_EQ("0 3 1 0 0 0", subject.grabber.getStatus());
    ASSERT_EQ(0, subject.grabber.startGrab());
    subject.sendScan(camera, 1, kScanBytes, kBlockBytes);
    // This buffer stays with the user while scans 2 and 3 are sent, so those fill the two
    // remaining buffers and the receiver has nowhere to go on.
    OpixBuffer* first = subject.fetch();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, first->getScanID(0));
    subject.sendScan(camera, 2, kScanBytes, kBlockBytes);
    subject.sendScan(camera, 3, kScanBytes, kBlockBytes);
    // The receiver notices the overflow on its own thread, so the log is polled for up to ten
    // seconds before the checks.
    for (int i = 0; i < 1000 && !log.contains("Stopping Recv Thread"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(log.contains("Fifo full", 2));
    EXPECT_TRUE(log.contains("Stopping Recv Thread", 3));

    OpixBuffer* buffer = nullptr;
    // The overflow is reported once and without a buffer. The fetches after it succeed again and
    // deliver what was received before the receiver stopped.
    EXPECT_EQ(6102, subject.grabber.getNextOpixBuffer(&buffer, 0));
    buffer = subject.fetch();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(2u, buffer->getScanID(0));
    buffer = subject.fetch();
    ASSERT_NE(nullptr, buffer) << "the completed buffer enters the ring once a slot is free";
    EXPECT_EQ(3u, buffer->getScanID(0));
    // Stopping still succeeds although the receiver has already ended by itself.
    EXPECT_EQ(0, subject.grabber.stopGrab());
}

TEST(FGEthernet, ExplicitReleaseAndCallbackMode)
{
    StreamCamera camera;
    Grabber explicitRelease;
    explicitRelease.configure(camera, 4096, 1, 1);
    explicitRelease.parameters->setRelease(FrameGrabber::RELEASE_EXPLICIT);
    ASSERT_EQ(0, explicitRelease.grabber.connect());
    // Nothing has been fetched yet, so there is nothing to release, and the call returns 1.
    EXPECT_EQ(1, explicitRelease.grabber.releaseOpixBuffer());
    ASSERT_EQ(0, explicitRelease.grabber.startGrab());
    explicitRelease.sendScan(camera, 1, 4096, 4096);
    ASSERT_NE(nullptr, explicitRelease.fetch());
    // One buffer is held by the user and one is being filled. The release brings the count back to
    // 1, and a second release finds nothing to give back.
    EXPECT_EQ(2, explicitRelease.grabber.buffersInUse());
    EXPECT_EQ(0, explicitRelease.grabber.releaseOpixBuffer());
    EXPECT_EQ(1, explicitRelease.grabber.releaseOpixBuffer());
    EXPECT_EQ(1, explicitRelease.grabber.buffersInUse());
    explicitRelease.grabber.disconnect();

    Grabber callback;
    std::atomic<int> delivered(0);
    callback.configure(camera, 4096, 1, 1);
    callback.parameters->setMode(FrameGrabber::FGCALLBACK);
    callback.parameters->setCallback(&simpleCallback);
    callback.parameters->setUserData(&delivered);
    ASSERT_EQ(0, callback.grabber.connect());
    // Explicit release is refused with 2 because this grabber keeps its default release mode.
    EXPECT_EQ(2, callback.grabber.releaseOpixBuffer()) << "release type 0";
    ASSERT_EQ(0, callback.grabber.startGrab());
    OpixBuffer* buffer = nullptr;
    // In callback mode fetching is refused with 6103, the same code connect gives for an unknown
    // mode.
    EXPECT_EQ(6103, callback.grabber.getNextOpixBuffer(&buffer, 0));
    for (uint32_t scan = 0; scan < 3; ++scan)
        callback.sendScan(camera, scan, 4096, 4096);
    // Each buffer holds one scan, so three scans must lead to three separate calls. The wait is
    // limited to ten seconds.
    for (int i = 0; i < 1000 && delivered < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(3, delivered.load());
    // Also ends the deliveries before the counter that the user data points to goes out of scope.
    EXPECT_EQ(0, callback.grabber.stopGrab());
}

TEST(FGEthernet, RebuildsALostPacketFromParityAndSendsHeartbeats)
{
    StreamCamera camera;
    Grabber subject;
    subject.configure(camera, 4096, 1, 1);
    // A parity packet follows every two data packets, which matches the 4096-byte scan sent as two
    // halves.
    subject.parameters->setRecoveryInterval(2);
    subject.parameters->setHeartbeatInterval(1);
    ASSERT_EQ(0, subject.grabber.connect());
    ASSERT_EQ(0, subject.grabber.startGrab());
    const std::string firstHalf(2048, 'a'), secondHalf(2048, 'b');
    std::vector<std::string> group = {dataPacket(1, 7, 0, firstHalf), dataPacket(2, 7, 1, secondHalf)};
    // Packet 2 is built but not sent. Parity packet 3 covers both, so the second half can be
    // computed from it and packet 1.
    camera.send(subject.port(), group[0]);
    camera.send(subject.port(), parityPacket(3, group));
    OpixBuffer* buffer = subject.fetch();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(firstHalf + secondHalf, scanBytes(buffer, 0));
    EXPECT_EQ(0, buffer->getScanStatus(0));
    EXPECT_EQ("0 256 1 1 1 0", subject.grabber.getStatus()) << "one packet lost, one rebuilt";

    // Lets more than the one-second heartbeat interval pass before the next scan is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::vector<std::string> next = {dataPacket(4, 8, 0, firstHalf), dataPacket(5, 8, 1, secondHalf)};
    camera.send(subject.port(), next[0]);
    camera.send(subject.port(), next[1]);
    camera.send(subject.port(), parityPacket(6, next));
    // The heartbeat arrives on the socket that sends the scans, because its address and port are
    // the ones configured as the camera's.
    EXPECT_EQ("QTR HEARTBEAT 123456", camera.receive(kFetchWaitMs));
    ASSERT_NE(nullptr, subject.fetch());
    EXPECT_EQ(0, subject.grabber.stopGrab());
}

TEST(FGEthernet, AReceiverThatStopsByItselfEndsTheUsersWaitWithTheReason)
{
    LogCapture log;
    StreamCamera camera;
    Grabber subject;
    subject.configure(camera, 16, 1, 1);
    // 300 is too large for an IPv4 octet, so the address cannot be used. Connect still returns 0
    // and only logs the failure; the receiver gives up later, once grabbing starts.
    subject.parameters->setCameraIP("300.1.2.3");
    ASSERT_EQ(0, subject.grabber.connect());
    EXPECT_TRUE(log.contains("Connect failed (Winsock error code= "));
    OpixBuffer* buffer = nullptr;
    // Starts grabbing 100 ms late from a second thread, so that the fetch below is already waiting
    // when the receiver stops.
    std::thread start([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        subject.grabber.startGrab();
    });
    const auto before = std::chrono::steady_clock::now();
    // The time-out is ten seconds, so returning within five shows that the stopped receiver ended
    // the wait. The code 6105 is the one connect gives for a missing camera address.
    EXPECT_EQ(6105, subject.grabber.getNextOpixBuffer(&buffer, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << "not after the time-out";
    // Must come before the end of the test, since the thread uses subject by reference.
    start.join();
    EXPECT_TRUE(log.contains("Receiver Thread stopped as UDP socket failed to init."));
    EXPECT_EQ(0, subject.grabber.stopGrab());
}
