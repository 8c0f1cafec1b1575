// The camera thread with a real camera: the wrapper over the camera library's own Ethernet camera and frame
// grabber, a fake camera on 127.0.0.1 answering the control protocol, the parameter file VNX01.prm of the
// measurement folder, and a scan stream sent while the system measures. Every record must carry its scan's
// range values, its mark word times four and the scan's status.
#include "CameraThreadRig.h"
#include "LoopbackVarnexWrap.h"

#include "FakeCamera.h"
#include "FormatBuilders.h"
#include "ScanStreamPackets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include "CameraMarks.h"

using namespace cameratest;

namespace {


// Describes one scan as 1536 WORD range values in 3072 bytes, followed by 11 INT mark words in 44
// bytes. ScanBytes must produce the same order and sizes, 3116 bytes in all, so change both
// together.
std::string ProfileFormat()
{
    opix::DataFormat format;
    format.addComponent(
        makeComponent("Lx3D 1", 1, {{"Range", 3072, 1536, "WORD"}, {"Mark", kMarkWidth * 4, kMarkWidth, "INT"}}));
    return format.toString();
}

// Scan k: range values k + i, mark words k, 1, 2, ...
std::string ScanBytes(uint32_t k)
{
    std::string bytes;
    for (uint32_t i = 0; i < 1536; ++i) {
        // The cast wraps at 16 bits: for k = 64001 the last value, 64001 + 1535 = 65536, is stored
        // as 0. The checks on the records cast in the same way.
        const uint16_t value = static_cast<uint16_t>(k + i);
        bytes.append(reinterpret_cast<const char*>(&value), 2);
    }
    for (uint32_t i = 0; i < kMarkWidth; ++i) {
        // Only the first mark word carries the scan number; the others stay the same from scan to
        // scan.
        const uint32_t word = i == 0 ? k : i;
        bytes.append(reinterpret_cast<const char*>(&word), 4);
    }
    return bytes;
}

// Runs CVarnexThread with only the wrapper factory replaced. The port is held by reference because
// it is still 0 at construction and becomes known only once the wrapper has run.
class CLoopbackCameraThread : public CVarnexThread {
public:
    CLoopbackCameraThread(uint16_t handshakePort, std::atomic<int>& grabberPort)
        : m_handshakePort(handshakePort), m_grabberPort(grabberPort)
    {
    }

protected:
    VarnexWrap::VarnexWrap* MakeCameraWrapper() override
    {
        return new LoopbackVarnexWrap(m_handshakePort, &m_grabberPort);
    }

private:
    uint16_t m_handshakePort;
    std::atomic<int>& m_grabberPort;
};

}  // namespace

TEST(CameraThreadWithCamera, AMeasurementDayStoresEveryGrabbedScanWithItsScaledMark)
{
    CCameraTestModel model;
    CDataStandIn data(model);
    FakeCamera camera;
    camera.setReply(0x10002, FakeCamera::Reply{0x2000A, FakeCamera::words({0, 0, 0})});
    camera.setReply(0x10001, FakeCamera::ack(0x10001, 0));
    camera.setReply(0x10006, FakeCamera::Reply{0x20006, FakeCamera::words({0}) + ProfileFormat()});
    camera.setReply(3, FakeCamera::Reply{0x20002, "RUNNING"});
    camera.setReply(5, FakeCamera::ack(5, 0));
    camera.setReply(6, FakeCamera::ack(6, 0));
    // The explicit length of 10 keeps the embedded zero bytes that separate the three texts;
    // without it the string would end after "fw".
    camera.setReply(9, FakeCamera::Reply{0x2000C, std::string("fw\0v2\0SN7\0", 10)});
    WriteFile(model.Folder() + "/measurement/VNX01.prm", "<ROOT>\n<CAMERA>\n <A> 1 </A>\n</CAMERA>\n</ROOT>\n");
    CCameraTestModel::UseCameraAddress(model.Camera(), "127.0.0.1");

    // Declared before the thread, which keeps a reference to it, and atomic because the test and
    // the stream read it while the camera thread runs.
    std::atomic<int> grabberPort{0};
    CDeviceThreadClock clock;
    CLoopbackCameraThread thread(camera.handshakePort(), grabberPort);
    thread.UseClock(clock);
    thread.Init(&model, &model.Camera(), 1);
    std::atomic<uint32_t> sent{0};
    {
        CThreadRunner runner(thread);
        ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
        ASSERT_NE(grabberPort.load(), 0);
        ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
        // The camera streams until the thread has stopped: a thread that waits for a scan sees the stop only
        // once the next scan has come.
        std::atomic<bool> streaming{true};
        std::thread stream([&] {
            for (uint32_t k = 1; streaming; ++k) {
                // The number is stored after the send, so a scan can reach the ring before it is
                // counted here. The upper bound on scan numbers is therefore checked only after
                // the join.
                camera.sendStream(static_cast<uint16_t>(grabberPort.load()), dataPacket(k, k, 0, ScanBytes(k)));
                sent = k;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // Both results are kept and asserted after the join: a failing ASSERT returns at once, and
        // destroying a joinable std::thread ends the program. Index 100 lies beyond the ring's 64
        // records, so the run outlasts its capacity.
        const bool measured = WaitUntil([&] { return model.CameraRing().GetLast() >= 100; });
        const bool stopped = model.Reach(SystemState::Stop, SystemState::Idle);
        streaming = false;
        stream.join();
        ASSERT_TRUE(measured);
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(model.Reach(SystemState::HWStop, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
    }

    CDataVectorBuffer& ring = model.CameraRing();
    for (int index = ring.GetFirst(); index <= ring.GetLast(); ++index) {
        const CVarnexData& record = model.Record(index);
        // The scan number is taken from the record itself, so skipped scans are allowed. Integer
        // division exposes a wrongly scaled mark: 402 gives scan 100, and 4 * 100 differs from
        // 402.
        const int64_t scan = record.GetMark() / 4;
        ASSERT_EQ(record.GetMark(), 4 * scan) << index;
        ASSERT_GE(scan, 1) << index;
        ASSERT_LE(scan, static_cast<int64_t>(sent.load())) << index;
        EXPECT_EQ(record.GetRangeValue(0), static_cast<uint16_t>(scan)) << index;
        EXPECT_EQ(record.GetRangeValue(1535), static_cast<uint16_t>(scan + 1535)) << index;
        EXPECT_EQ(record.GetStatus(), 0u) << "the scan came whole";
    }
    // Copies the board out by name; if none matches, a default-constructed one is compared
    // instead.
    const CMeasHWBoard board = [&] {
        for (int i = 0; i < model.Configuration.Boards.count; ++i)
            if (model.Configuration.Boards.items[i]->name == "VNX01")
                return *model.Configuration.Boards.items[i];
        return CMeasHWBoard();
    }();
    EXPECT_EQ(board.serialNumber, "SN7");
    EXPECT_EQ(board.version, "v2");
    EXPECT_EQ(board.versionDetail, "fw");
    bool parametersLoaded = false;
    // The body must begin with the CAMERA element, so sending the file with its ROOT line would
    // not count. One matching request is enough.
    for (const FakeCamera::Request& request : camera.requests())
        parametersLoaded = parametersLoaded || (request.id == 0x10002 && request.body.find("<CAMERA>") == 0);
    EXPECT_TRUE(parametersLoaded) << "the camera part of VNX01.prm was sent to the camera";
    EXPECT_EQ(model.GetNotificationCount(), 0);
}
