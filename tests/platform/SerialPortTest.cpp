/*
 * Drives the serial port class over a pseudo terminal, so no hardware is needed. A test opens the
 * slave side and configures it, then either reads the resulting terminal settings back or feeds
 * bytes in from the other end. Calls return 0 or an error number, and byte counts come back
 * through reference arguments. The mapping of port numbers to device paths is checked apart from
 * this, through an environment variable.
 */
#include "platform/SerialPort.h"
#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <termios.h>

namespace {

TEST(SerialPortTest, PortNamesMapThroughTheEnvironmentElseToTtyS)
{
    ::unsetenv("TVK_COM3");
    // Port numbers count from 1 and the devices from 0, so port 3 is ttyS2.
    EXPECT_EQ(Platform::CSerialPort::DevicePathForPort(3), "/dev/ttyS2");
    ::setenv("TVK_COM3", "/dev/pts/7", 1);
    EXPECT_EQ(Platform::CSerialPort::DevicePathForPort(3), "/dev/pts/7");
    ::setenv("TVK_COM3", "", 1);
    // An empty variable counts as unset; it does not produce an empty path.
    EXPECT_EQ(Platform::CSerialPort::DevicePathForPort(3), "/dev/ttyS2");
    EXPECT_EQ(Platform::CSerialPort::DevicePathForPort(1), "/dev/ttyS0");
}

TEST(SerialPortTest, RawEightBitsWithoutSoftwareFlowControl)
{
    CPseudoTerminal pty;
    Platform::CSerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    ASSERT_EQ(port.ConfigureRaw8N1(19200), 0);
    const termios settings = pty.SlaveSettings();
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
    // Each of these flags would damage binary data: IXON swallows 0x11 and 0x13, ICRNL turns 0x0D
    // into 0x0A, ISTRIP clears the eighth bit.
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B19200));
    // A rate without a termios constant is refused through the return value.
    EXPECT_EQ(port.ConfigureRaw8N1(12345), EINVAL);
}

TEST(SerialPortTest, NonBlockingMovesQueueAndPurge)
{
    CPseudoTerminal pty;
    Platform::CSerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    ASSERT_EQ(port.ConfigureRaw8N1(9600), 0);
    uint8_t buffer[16];
    // Starts at a wrong value so that the zero below has to come from the call, which reports an
    // empty queue as success.
    size_t got = 99;
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof(buffer), got), 0);
    EXPECT_EQ(got, 0u);
    pty.Write({0x11, 0x13, 0x0D, 0x00});
    size_t queued = 0;
    // Asking for the queue length consumes nothing: the read after it still gets all four bytes.
    EXPECT_EQ(port.InputQueueBytes(queued), 0);
    EXPECT_EQ(queued, 4u);
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof(buffer), got), 0);
    ASSERT_EQ(got, 4u);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[2], 0x0D);
    pty.Write({1, 2, 3});
    EXPECT_EQ(port.PurgeInput(), 0);
    EXPECT_EQ(port.InputQueueBytes(queued), 0);
    EXPECT_EQ(queued, 0u);
    EXPECT_FALSE(port.HasModemLines());
    EXPECT_EQ(port.Close(), 0);
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
