/*
 * Drives a serial device through one non-blocking descriptor that the object owns, with m_fd at -1
 * while closed. Open claims the device and ConfigureRaw8N1 then sets speed and raw mode; after
 * that, reads and writes move what is possible at once, and WaitWritable is where a caller waits
 * for room. Calls that return int give 0 or an errno value, so a transfer that returns 0 with a
 * count of 0 means nothing moved this time, not a failure.
 */
#include "platform/SerialPort.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Platform {

namespace {

// One read or write that is repeated when a signal interrupts it; a port that would block has simply
// moved no bytes.
template <typename Transfer>
int TransferOnce(Transfer transfer, size_t n, size_t& moved)
{
    // Set before any return, so a failed transfer also reports 0 bytes and not the caller's old
    // value.
    moved = 0;
    if (n == 0)
        return 0;
    for (;;) {
        const ssize_t count = transfer();
        // Zero is a success here: with VMIN and VTIME at 0, a read from an idle port returns 0
        // bytes.
        if (count >= 0) {
            moved = static_cast<size_t>(count);
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return errno;
    }
}


struct BaudEntry {
    int baudRate;
    speed_t speed;
};

// The B constants are codes and need not equal the rate, so a rate is looked up by exact match;
// one without an entry makes ConfigureRaw8N1 return EINVAL.
const BaudEntry kBaudTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000},
};

bool SpeedForBaud(int baudRate, speed_t& speed)
{
    for (const BaudEntry& entry : kBaudTable) {
        if (entry.baudRate == baudRate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

}  // namespace

CSerialPort::~CSerialPort()
{
    Close();
}

std::string CSerialPort::DevicePathForPort(int portNumber)
{
    // Port 3 reads TVK_COM3; when that is unset or empty it becomes /dev/ttyS2, because the device
    // names count from 0.
    const std::string variable = "TVK_COM" + std::to_string(portNumber);
    const char* configured = std::getenv(variable.c_str());
    if (configured != nullptr && configured[0] != '\0')
        return configured;
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

int CSerialPort::Open(const std::string& devicePath)
{
    // Releases a port that is still open, so its descriptor does not leak; if opening then fails,
    // the object stays closed.
    Close();
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // No sharing, as the port is opened on Windows; lifted again before closing, see Close.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

int CSerialPort::ConfigureRaw8N1(int baudRate)
{
    speed_t speed = B0;
    // Checked before the device is touched, so an unknown rate leaves its settings as they were.
    if (!SpeedForBaud(baudRate, speed))
        return EINVAL;
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0)
        return errno;
    // Hardware flow control stays as the device had it. Software flow control (XON/XOFF) does not: the
    // card's frames are binary, and a tty that swallows 0x11 and 0x13 would corrupt them.
    const tcflag_t keptControl = settings.c_cflag & CRTSCTS;
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    // CS8 without the parity and second stop bit flags is 8N1. CREAD turns the receiver on, and
    // CLOCAL ignores the carrier line, so a cable without it still works.
    settings.c_cflag = CS8 | CREAD | CLOCAL | keptControl;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0)
        return errno;
    if (::tcsetattr(m_fd, TCSANOW, &settings) != 0)
        return errno;
    return 0;
}

int CSerialPort::ReadAvailable(void* buffer, size_t n, size_t& got)
{
    return TransferOnce([&] { return ::read(m_fd, buffer, n); }, n, got);
}

int CSerialPort::WriteSome(const void* bytes, size_t n, size_t& written)
{
    return TransferOnce([&] { return ::write(m_fd, bytes, n); }, n, written);
}

int CSerialPort::WaitWritable(int timeoutMs, bool& ready)
{
    ready = false;
    pollfd entry{m_fd, POLLOUT, 0};
    for (;;) {
        const int result = ::poll(&entry, 1, timeoutMs);
        if (result >= 0) {
            // An error is tested before POLLOUT, as both can be reported together. A timeout
            // returns 0 with ready false.
            if (result > 0 && (entry.revents & (POLLERR | POLLNVAL)) != 0)
                return EIO;
            ready = result > 0 && (entry.revents & POLLOUT) != 0;
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int CSerialPort::InputQueueBytes(size_t& count)
{
    count = 0;
    int waiting = 0;
    if (::ioctl(m_fd, FIONREAD, &waiting) != 0)
        return errno;
    count = waiting > 0 ? static_cast<size_t>(waiting) : 0;
    return 0;
}

int CSerialPort::PurgeInput()
{
    // Drops bytes received but not yet read; output still queued is kept.
    return ::tcflush(m_fd, TCIFLUSH) == 0 ? 0 : errno;
}

bool CSerialPort::HasModemLines()
{
    int lines = 0;
    // The line states are discarded: whether the driver answers the query is the result.
    return ::ioctl(m_fd, TIOCMGET, &lines) == 0;
}

int CSerialPort::SetRts(bool on)
{
    return SetModemLine(TIOCM_RTS, on);
}

int CSerialPort::SetDtr(bool on)
{
    return SetModemLine(TIOCM_DTR, on);
}

int CSerialPort::SetModemLine(int lineBit, bool on)
{
    int bits = lineBit;
    // These requests set or clear just the bits given, so switching RTS leaves DTR alone and the
    // reverse.
    return ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 ? 0 : errno;
}

int CSerialPort::CheckLineSettings()
{
    termios settings{};
    // The settings are read and dropped; the call serves to show whether the device still answers.
    return ::tcgetattr(m_fd, &settings) == 0 ? 0 : errno;
}

int CSerialPort::Close()
{
    if (m_fd < 0)
        return 0;
    ::ioctl(m_fd, TIOCNXCL);
    const int result = ::close(m_fd);
    // Forgotten even when close fails, since Linux has released the number by then and a second
    // close could hit a descriptor opened elsewhere.
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

}  // namespace Platform
