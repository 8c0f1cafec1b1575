// A serial port on a POSIX system (termios), with the few operations the serial byte link needs: open a
// device in raw 8N1 mode, move bytes without blocking, query and purge the input queue, and switch the
// modem control lines. Waiting and time-outs are the caller's: every call here returns at once.
// Failures return the errno value (0 is success), so that the caller can report it as its error code.
#pragma once

#include <cstddef>
#include <string>

namespace Platform {

class CSerialPort {
public:
    CSerialPort() = default;
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // The device behind "COMn": the environment variable TVK_COMn when it is set and not empty,
    // else /dev/ttyS<n-1>.
    static std::string DevicePathForPort(int portNumber);

    // Opens the device for reading and writing, exclusively, without making it the controlling terminal.
    int Open(const std::string& devicePath);

    // Raw mode, 8 data bits, no parity, one stop bit at the given speed. RTS/CTS flow control stays as
    // the device had it; XON/XOFF is switched off. An unknown speed gives EINVAL.
    int ConfigureRaw8N1(int baudRate);

    // Reads what the device holds now, at most n bytes; 'got' is 0 when nothing waits.
    int ReadAvailable(void* buffer, size_t n, size_t& got);

    // Writes as much of the n bytes as the device accepts now.
    int WriteSome(const void* bytes, size_t n, size_t& written);

    // Waits up to timeoutMs (0: just looks) until the device accepts output; 'ready' says whether it does.
    int WaitWritable(int timeoutMs, bool& ready);

    // Bytes received and not yet read.
    int InputQueueBytes(size_t& count);

    // Drops the received bytes not yet read.
    int PurgeInput();

    // Whether the device has modem control lines at all (a pseudo-terminal has none).
    bool HasModemLines();

    // Raises (on) or drops (off) RTS or DTR.
    int SetRts(bool on);
    int SetDtr(bool on);

    // Reads the line settings back, to check that the device still answers.
    int CheckLineSettings();

    int Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int SetModemLine(int lineBit, bool on);

    int m_fd = -1;
};

}  // namespace Platform
