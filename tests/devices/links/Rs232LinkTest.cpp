/*
 * Runs the serial link against a pseudo-terminal that stands in for the device, so no serial
 * hardware is needed. The fixture makes the terminal known under a port number before a test opens
 * the link; bytes then cross between the link and the terminal's other end. Waiting is measured on
 * a manual clock, which lets the tests demand exact durations.
 */
#include "devices/links/LinkExceptions.h"
#include "devices/links/Rs232.h"
#include "support/ManualClock.h"
#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <vector>

namespace {

// Must differ from port 8, which the failure test points at a device that does not exist.
const int kPortNumber = 7;

class Rs232LinkTest : public ::testing::Test {
protected:
    // The export has to come first, because the link looks up its device when it is constructed.
    Rs232LinkTest() { pty.ExportAs(kPortNumber); }

    CPseudoTerminal pty;
    CManualClock clock;
};

TEST_F(Rs232LinkTest, OpensThePortNamedByTheEnvironmentWithTheOpenTimeOuts)
{
    Rs232::CRs232 link(kPortNumber, 19200, true, true, clock);
    EXPECT_TRUE(link.IsOpen());
    // A pseudo-terminal has no modem lines: nothing is claimed and no line is switched.
    EXPECT_FALSE(link.RtsSupported());
    EXPECT_FALSE(link.DtrSupported());
    uint32_t readMs = 0;
    uint32_t writeMs = 0;
    link.GetTimeout(readMs, writeMs);
    EXPECT_EQ(readMs, 1500u);
    EXPECT_EQ(writeMs, 5000u);
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    link.Open(kPortNumber, 115200, false, false);  // the port can be taken again after closing
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(Rs232LinkTest, EveryByteValueCrossesUnchanged)
{
    Rs232::CRs232 link(kPortNumber, 19200, true, true, clock);
    // The 256 values include those a terminal would normally act on, such as carriage return,
    // interrupt and the flow control characters.
    std::vector<uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    link.WriteData(all.data(), 256);
    std::vector<uint8_t> atDevice;
    // The bytes may arrive in several parts. An empty part ends the test, otherwise lost bytes
    // would keep the loop running forever.
    while (atDevice.size() < 256) {
        const auto part = pty.Read(1000);
        ASSERT_FALSE(part.empty());
        atDevice.insert(atDevice.end(), part.begin(), part.end());
    }
    EXPECT_EQ(atDevice, all);

    pty.Write(all);
    std::vector<uint8_t> back(256);
    EXPECT_EQ(link.ReadDataWaiting(back.data(), 256, 100), 256u);
    EXPECT_EQ(back, all);
}

TEST_F(Rs232LinkTest, AReadEndsAfterOneMillisecondPerByteAndTheReadTimeOut)
{
    Rs232::CRs232 link(kPortNumber, 19200, true, true, clock);
    pty.Write({1, 2, 3});
    std::vector<uint8_t> buffer(10);
    const int64_t before = clock.NowMs();
    EXPECT_EQ(link.ReadDataWaiting(buffer.data(), 10, 50), 3u);
    // The time allowed follows from the 10 bytes asked for, not the 3 received: 10 * 1 + 50 = 60
    // ms.
    EXPECT_EQ(clock.NowMs() - before, 10 + 50);
    EXPECT_EQ(buffer[2], 3);
    uint32_t readMs = 0;
    uint32_t writeMs = 0;
    link.GetTimeout(readMs, writeMs);
    EXPECT_EQ(readMs, 1500u);  // the waiting read put the port's own time-out back
}

TEST_F(Rs232LinkTest, QueueSizeWaitAndFlush)
{
    Rs232::CRs232 link(kPortNumber, 19200, true, true, clock);
    EXPECT_EQ(link.ReadInQueSize(), 0u);
    // True means that the time ran out, false that enough bytes are there; a wait for zero bytes
    // is therefore satisfied at once.
    EXPECT_TRUE(link.WaitForInQue(ICOMM::IComm::kAnyByte, 20));
    EXPECT_FALSE(link.WaitForInQue(0, 20));
    pty.Write(std::vector<uint8_t>(30, 0x55));
    EXPECT_EQ(link.ReadInQueSize(), 30u);
    EXPECT_FALSE(link.WaitForInQue(ICOMM::IComm::kAnyByte, 20));
    // One byte more than the 30 in the queue, so the wait has to run out.
    EXPECT_TRUE(link.WaitForInQue(31, 20));
    link.FlushIn();
    EXPECT_EQ(link.ReadInQueSize(), 0u);
}

// Three failures at different stages: the device is missing, the speed 12345 is refused, and a
// control line cannot be switched. The first two come out of the constructor.
TEST_F(Rs232LinkTest, FailuresCarryTheSystemErrorCode)
{
    ::setenv("TVK_COM8", "/dev/nonexistent-serial-port", 1);
    try {
        Rs232::CRs232 link(8, 19200, true, true, clock);
        FAIL();
    } catch (const Rs232::RS232CommException& e) {
        EXPECT_EQ(e.message(), "RS232 CreateFile failed, see error code. (Open)");
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_STREQ(e.name(), "Communication interface - communication/file handle exception");
    }
    try {
        Rs232::CRs232 link(kPortNumber, 12345, true, true, clock);
        FAIL();
    } catch (const Rs232::RS232CommException& e) {
        EXPECT_EQ(e.message(), "RS232 configure com port failed. (Open)");
        EXPECT_EQ(e.code(), EINVAL);
    }
    // The failed attempt on this port must not prevent the next one from opening it.
    Rs232::CRs232 link(kPortNumber, 19200, true, true, clock);
    try {
        link.SetFlags(Rs232::CRs232::SETRTS);  // no modem lines on a pseudo-terminal
        FAIL();
    } catch (const Rs232::RS232CommException& e) {
        EXPECT_EQ(e.message(), "RS232 writing comm properties failed, see error code. (SetFlags)");
        EXPECT_NE(e.code(), 0);
    }
}

}  // namespace
