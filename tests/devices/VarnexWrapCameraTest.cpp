// The camera wrapper against a fake camera on 127.0.0.1 that speaks the control protocol, and a scan stream
// sent from the camera's streaming socket to the wrapper's frame grabber: set-up, identification, grabbing,
// profiles and marks copied out of the lent buffers, time-outs, restart after a stop, and the failures the
// wrapper reports. The library objects are the library's own; the wrapper gets them through its factory
// hooks only so that the handshake reaches the fake camera on a port the system chose, and so that the
// fixed one-second pauses are skipped.
#include "devices/VarnexExceptions.h"
#include "devices/VarnexWrap.h"

#include "LoopbackVarnexWrap.h"

#include "FakeCamera.h"
#include "ScanStreamPackets.h"

#include <opix/Component.h>
#include <opix/DataFormat.h>
#include <opix/EthernetCamera.h>
#include <opix/FGEthernetParameters.h>
#include <opix/SubComponent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "CameraMarks.h"

namespace {

typedef FakeCamera::Reply Reply;

// The first limit goes to Initialize for the control protocol, the second to GetNextProfiles when
// a scan is expected to arrive.
const int kProtocolTimeoutMs = 2000;
const int kFetchWaitMs = 3000;
// At two bytes per value one profile takes 3072 bytes, the size the tests expect in bytesUsed.
const unsigned kRangeWidth = 1536;
const unsigned kScanBytes = kRangeWidth * 2 + kMarkWidth * 4;

// The camera's profile format: component "Lx3D 1" with the range values and the mark words of one scan.
std::string ProfileFormat(const char* rangeName, const char* rangeType)
{
    // The name and the type of the range values are parameters so that a test can describe a scan
    // the wrapper must refuse. The order, range first and then marks, has to match the bytes
    // ScanBytes builds.
    opix::DataFormat format;
    // The component and its parts are made with new and handed to their parents through the add
    // calls; nothing here deletes them.
    auto* component = new opix::Component(nullptr);
    component->setName("Lx3D 1");
    component->setValueType("SCAN");
    component->setHeight(1);
    auto* range = new opix::SubComponent;
    range->setName(rangeName);
    // The size stays at two bytes per value whatever type is named, so a "DWORD" format changes
    // the label and not the layout.
    range->setSize(kRangeWidth * 2);
    range->setWidth(kRangeWidth);
    range->setValueType(rangeType);
    component->addSubComponent(range);
    auto* mark = new opix::SubComponent;
    mark->setName("Mark");
    mark->setSize(kMarkWidth * 4);
    mark->setWidth(kMarkWidth);
    mark->setValueType("INT");
    component->addSubComponent(mark);
    format.addComponent(component);
    return format.toString();
}

// Builds the payload of one scan: values that count up from firstValue, then mark words that count
// up from firstMark. Counting up lets a test check the first and the last element and so notice a
// shifted or shortened copy. Starting at 100, the last of the 1536 values is 1635.
std::string ScanBytes(uint16_t firstValue, uint32_t firstMark)
{
    std::string bytes;
    for (unsigned i = 0; i < kRangeWidth; ++i) {
        // The cast wraps values past 65535 round to 0.
        const uint16_t value = static_cast<uint16_t>(firstValue + i);
        bytes.append(reinterpret_cast<const char*>(&value), 2);
    }
    for (unsigned i = 0; i < kMarkWidth; ++i) {
        const uint32_t word = firstMark + i;
        bytes.append(reinterpret_cast<const char*>(&word), 4);
    }
    return bytes;
}

// A block to be filled by the wrapper, with 64 extra bytes behind the capacity it is told about.
// All bytes start as 0x5A, which shows both an untouched block and a write past its end.
struct Block {
    explicit Block(int capacity) : memory(static_cast<size_t>(capacity) + 64, 0x5A)
    {
        // The block points into this object's own vector. A copy of a Block would still point to
        // the original's memory, so it is passed by reference.
        block.data = memory.data();
        block.capacity = capacity;
    }
    uint16_t Value(int i) const
    {
        uint16_t value = 0;
        // The memory is an array of bytes, so memcpy is used to read a wider value without
        // breaking the alignment and aliasing rules.
        std::memcpy(&value, memory.data() + 2 * i, 2);
        return value;
    }
    uint32_t Word(int i) const
    {
        uint32_t value = 0;
        std::memcpy(&value, memory.data() + 4 * i, 4);
        return value;
    }
    bool GuardIntact() const
    {
        // Looks only at the bytes from the capacity on; the wrapper may have changed anything
        // before them.
        for (size_t i = static_cast<size_t>(block.capacity); i < memory.size(); ++i)
            if (memory[i] != 0x5A)
                return false;
        return true;
    }
    std::vector<uint8_t> memory;
    VarnexWrap::ProfileBlock block;
};

// Runs the action and returns the message of the expected exception. An exception of an unrelated
// type is not caught and fails the test, so the type is checked along with the text.
template <typename Exception>
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return "no exception";
}

class CameraOnLoopback : public ::testing::Test {
protected:
    // The port is needed to construct the wrapper, so the fake camera must exist by then. The
    // replies are set here because the tests call Initialize first, which already asks for some of
    // them.
    CameraOnLoopback() : wrap(fake.handshakePort())
    {
        fake.setReply(0x10001, FakeCamera::ack(0x10001, 0));
        // The answer to the format request is a status word of 0 followed by the format as text.
        fake.setReply(0x10006, Reply{0x20006, FakeCamera::words({0}) + ProfileFormat("Range", "WORD")});
        fake.setReply(3, Reply{0x20002, "RUNNING"});
        fake.setReply(5, FakeCamera::ack(5, 0));
        fake.setReply(6, FakeCamera::ack(6, 0));
        // The three texts are separated by NULs, so the length is given: 2 + 1 + 2 + 1 + 3 + 1 =
        // 10. Without it the string would end after "fw".
        fake.setReply(9, Reply{0x2000C, std::string("fw\0v2\0SN7\0", 10)});
    }

    void SendScan(uint32_t scanId, uint16_t firstValue, uint32_t firstMark)
    {
        // The port is asked for at each send, so a scan goes to the grabber as it is now, also
        // after a stop and a new start. The packet number rises by one per call through the whole
        // test.
        fake.sendStream(wrap.GrabberPort(), dataPacket(m_packetNumber++, scanId, 0, ScanBytes(firstValue, firstMark)));
    }

    std::vector<uint32_t> RequestIds() const
    {
        std::vector<uint32_t> ids;
        for (const FakeCamera::Request& request : fake.requests())
            ids.push_back(request.id);
        return ids;
    }

    // Members are constructed in this order and destroyed in reverse, so the camera is there
    // before the wrapper needs its port and is still there while the wrapper is torn down.
    FakeCamera fake;
    LoopbackVarnexWrap wrap;
    // Room for 512 profiles of 3072 bytes, far more than the single profile a fetch returns here.
    Block profiles{1572864};
    Block marks{1572864};

private:
    uint32_t m_packetNumber = 1;
};

}  // namespace

TEST_F(CameraOnLoopback, ConnectsGrabsAndCopiesProfilesWithTheirMarks)
{
    // Initialize reports success with 1, while the calls after it report it with 0.
    ASSERT_EQ(1, wrap.Initialize("127.0.0.1", kProtocolTimeoutMs, "", "Measurement"));
    EXPECT_TRUE(wrap.IsConnected());
    std::string firmware, version, serial;
    ASSERT_EQ(0, wrap.GetCameraInfo(firmware, version, serial));
    EXPECT_EQ(firmware + "|" + version + "|" + serial, "fw|v2|SN7");
    EXPECT_EQ(3, wrap.GetCameraState());
    // Taken before the first start, so the counts below cover the set-up alone.
    const std::vector<uint32_t> setUp = RequestIds();
    EXPECT_EQ(std::count(setUp.begin(), setUp.end(), 0x10001u), 1) << "the configuration is activated";
    EXPECT_EQ(std::count(setUp.begin(), setUp.end(), 0x10006u), 1) << "the active format is asked for";
    EXPECT_EQ(std::count(setUp.begin(), setUp.end(), 0x14u), 2) << "the stream is configured at connect and again "
                                                                    "with the camera buffer";

    ASSERT_EQ(0, wrap.StartGrab());
    EXPECT_TRUE(wrap.Grabbing());
    EXPECT_FALSE(wrap.GetFrameGrabberStatus().empty());
    // With a wait of 0 and no scan sent, the call returns 1 for a time-out.
    EXPECT_EQ(1, wrap.GetNextProfiles(&profiles.block, 0, true, &marks.block)) << "nothing sent yet";
    EXPECT_EQ(profiles.block.bytesUsed, 0) << "a time-out leaves the blocks untouched";
    EXPECT_EQ(profiles.memory[0], 0x5A);

    // Both scans are sent before the first fetch, so the loop also checks that they are queued and
    // come out one per call, in the order sent.
    SendScan(5000, 100, 70000);
    SendScan(5001, 200, 80000);
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        ASSERT_EQ(0, wrap.GetNextProfiles(&profiles.block, kFetchWaitMs, true, &marks.block));
        EXPECT_EQ(profiles.block.profileCount, 1);
        EXPECT_EQ(profiles.block.valuesPerProfile, 1536);
        EXPECT_EQ(profiles.block.bytesUsed, 3072);
        EXPECT_EQ(profiles.block.valueType, 1);
        EXPECT_EQ(profiles.Value(0), 100 * (scan + 1));
        EXPECT_EQ(profiles.Value(1535), 100 * (scan + 1) + 1535);
        // 13 words, or 52 bytes. The two added words are not in valuesPerProfile, which stays at
        // 11; they follow the marks at indexes 11 and 12.
        EXPECT_EQ(marks.block.bytesUsed, 4 * (11 + 2)) << "the mark words, the scan id and the scan status";
        EXPECT_EQ(marks.block.valuesPerProfile, 11);
        EXPECT_EQ(marks.block.valueType, 3);
        EXPECT_EQ(marks.Word(0), 70000u + 10000u * scan);
        EXPECT_EQ(marks.Word(10), 70010u + 10000u * scan);
        EXPECT_EQ(marks.Word(11), 5000u + scan) << "scan id";
        EXPECT_EQ(marks.Word(12), 0u) << "nothing of the scan was lost";
    }

    ASSERT_EQ(0, wrap.StopGrab());
    EXPECT_EQ(-1, wrap.GetAvailableBuffers()) << "the grabber is disconnected";
    ASSERT_EQ(0, wrap.StartGrab()) << "the next start connects the grabber again";
    SendScan(5002, 300, 90000);
    // Without marks the caller may pass a null pointer for their block.
    ASSERT_EQ(0, wrap.GetNextProfiles(&profiles.block, kFetchWaitMs, false, nullptr));
    EXPECT_EQ(profiles.Value(0), 300);
    wrap.Close();
    // The list holds the requests since the camera was made, so these counts cover both runs and
    // the Close.
    const std::vector<uint32_t> all = RequestIds();
    EXPECT_EQ(std::count(all.begin(), all.end(), 5u), 2) << "two starts";
    EXPECT_EQ(std::count(all.begin(), all.end(), 6u), 2) << "a stop, and Close stops the running camera";
}

TEST_F(CameraOnLoopback, ProfilesThatDoNotFitOrDoNotReadAsRangeValuesAreRefused)
{
    // The cases end in different ways, by a return code or by one of two exception types, so each
    // brings its own check.
    struct FormatCase {
        const char* legend;
        const char* rangeName;
        const char* rangeType;
        int capacity;
        std::function<void(VarnexWrap::VarnexWrap&, Block&, Block&)> check;
    };
    // The last case offers 3000 bytes for a profile of 3072, so it misses by 72 bytes, and the
    // guard bytes show whether any of them were written.
    const FormatCase cases[] = {
        {"no Range in the scan", "Height", "WORD", 1572864,
         [](VarnexWrap::VarnexWrap& camera, Block& p, Block& m) {
             EXPECT_EQ(15, camera.GetNextProfiles(&p.block, kFetchWaitMs, true, &m.block));
         }},
        {"range values that are no WORDs", "Range", "DWORD", 1572864,
         [](VarnexWrap::VarnexWrap& camera, Block& p, Block& m) {
             EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>(
                           [&] { camera.GetNextProfiles(&p.block, kFetchWaitMs, true, &m.block); }),
                       "VARNEX unknown value of Sub-Component Type (GetNextProfiles)");
         }},
        {"a block too small", "Range", "WORD", 3000,
         [](VarnexWrap::VarnexWrap& camera, Block& p, Block& m) {
             EXPECT_EQ(MessageOf<VarnexWrap::VARNEXInvalidArgumentException>(
                           [&] { camera.GetNextProfiles(&p.block, kFetchWaitMs, true, &m.block); }),
                       "VARNEX profiles buffer is to small (GetNextProfiles)");
             EXPECT_TRUE(p.GuardIntact());
         }},
    };
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.legend);
        // Each case gets its own camera and wrapper, because the format is asked for during
        // Initialize and its reply must be in place before that.
        FakeCamera camera;
        camera.setReply(0x10001, FakeCamera::ack(0x10001, 0));
        camera.setReply(0x10006,
                        Reply{0x20006, FakeCamera::words({0}) + ProfileFormat(format.rangeName, format.rangeType)});
        camera.setReply(3, Reply{0x20002, "RUNNING"});
        camera.setReply(5, FakeCamera::ack(5, 0));
        camera.setReply(6, FakeCamera::ack(6, 0));
        LoopbackVarnexWrap subject(camera.handshakePort());
        ASSERT_EQ(1, subject.Initialize("127.0.0.1", kProtocolTimeoutMs, "", "Measurement"));
        ASSERT_EQ(0, subject.StartGrab());
        camera.sendStream(subject.GrabberPort(), dataPacket(1, 1, 0, ScanBytes(1, 2)));
        Block small(format.capacity);
        format.check(subject, small, marks);
    }
}

// The messages are compared whole, so changing a single letter of a text in the wrapper breaks
// this test. The number after "Error=" is the library's status and not the camera's: refusals with
// 7 and with 3 both arrive as 14.
TEST_F(CameraOnLoopback, RefusalsOfTheCameraArriveAsExceptionsWithTheLibraryStatus)
{
    ASSERT_EQ(1, wrap.Initialize("127.0.0.1", kProtocolTimeoutMs, "", "Measurement"));
    fake.setReply(5, FakeCamera::ack(5, 7));
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>([&] { wrap.StartGrab(); }),
              "VARNEX starting camera failed. (StartGrab, Error=14)");
    EXPECT_TRUE(wrap.Grabbing()) << "the grabber was started before the camera";
    // Starting is acknowledged again, so the next failure can only come from the state, which no
    // longer reads "RUNNING". No library call failed there, hence Error=0.
    fake.setReply(5, FakeCamera::ack(5, 0));
    fake.setReply(3, Reply{0x20002, "halted"});
    wrap.StopGrab();
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXLogicException>([&] { wrap.StartGrab(); }),
              "VARNEX camera not running. (StartGrab, Error=0)");
    fake.setReply(0x10001, FakeCamera::ack(0x10001, 3));
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>([&] { wrap.SetActiveConfiguration("Image"); }),
              "VARNEX SetActiveConfiguration failed. (SetActiveConfiguration, Error=14)");
    fake.setReply(2, FakeCamera::ack(2, 7));
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>([&] { wrap.ResetCam(); }),
              "VARNEX camera reset falied. (ResetCam, Error=14)");
    // The path does not exist, so the call fails on the file, with status 6 instead of the 14 of a
    // refusal by the camera.
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>([&] { wrap.LoadConfiguratuion("/nonexistent/VNX01.prm"); }),
              "VARNEX fileLoadParameter failed. (LoadConfiguratuion, Error=6)");

    FakeCamera denying;
    // Set before Initialize, since the handshake takes place while connecting. It needs a second
    // camera because the fixture's wrapper is already connected to the first.
    denying.setHandshakeStatus(1);
    LoopbackVarnexWrap denied(denying.handshakePort());
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXLogicException>(
                  [&] { denied.Initialize("127.0.0.1", kProtocolTimeoutMs, "", "Measurement"); }),
              "VARNEX connect of the camera failed. See opix status in exception code. (ConnectCam, Error=16)");
    // A failed Initialize must not leave the wrapper reporting a connection.
    EXPECT_FALSE(denied.IsConnected());
}
