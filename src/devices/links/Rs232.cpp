/*
 * Drives one serial port with non-blocking steps: reads, writes and waits each loop over a short
 * port call, a deadline on the clock and a 1 ms sleep. The two time-outs are plain members that
 * these loops consult, and SetTimeout only stores them. Opening runs through OpenPort, and a
 * failure at any step closes the port again before the exception leaves. Port errors become
 * exceptions of the RS232 family, while a read that runs out of time just returns a short count.
 */
#include "devices/links/Rs232.h"

#include "devices/links/LinkExceptions.h"

#include <cerrno>

namespace Rs232 {

namespace {

const int64_t kPollIntervalMs = 1;
const int kDefaultPortNumber = 1;
const int kDefaultBaudRate = 19200;

}  // namespace

// The clock is held by reference and must outlive the link. If Open raises here the destructor
// does not run, so the clean-up inside Open is what releases the port.
CRs232::CRs232(int number, int baud, bool rts, bool dtr, CClock& clock) : m_clock(clock)
{
    Open(number, baud, rts, dtr);
}

CRs232::~CRs232()
{
    // Close can raise, and an exception leaving a destructor would end the program.
    try {
        if (IsOpen())
            Close();
    } catch (const Poco::Exception&) {
        // A destructor cannot report; the descriptor is released either way.
    }
}

void CRs232::Open()
{
    Open(kDefaultPortNumber, kDefaultBaudRate, true, true);
}

void CRs232::Open(int number, int baud, bool rts, bool dtr)
{
    try {
        OpenPort(number, baud, rts, dtr);
    } catch (...) {
        // A half-configured port is of no use to anyone: release it, the open raises anyway.
        m_port.Close();
        // OpenPort sets each flag before it drives the line, so a failing SetFlags can leave one
        // true.
        rtsSupported = false;
        dtrSupported = false;
        throw;
    }
}

// The order matters: SetTimeout and SetFlags both raise unless the port is already open, and the
// line settings are checked before and after they are changed.
void CRs232::OpenPort(int number, int baud, bool rts, bool dtr)
{
    portNumber = number;
    baudRate = baud;
    int error = m_port.Open(Platform::CSerialPort::DevicePathForPort(number));
    if (error != 0)
        throw RS232CommException("RS232 CreateFile failed, see error code. (Open)", error);
    SetTimeout(kOpenReadTimeoutMs, kOpenWriteTimeoutMs);
    if (m_port.CheckLineSettings() != 0)
        throw RS232CommException("RS232 reading handel state failed. (Open)");
    error = m_port.ConfigureRaw8N1(baud);
    if (error != 0)
        throw RS232CommException("RS232 configure com port failed. (Open)", error);
    // A port without modem lines (a pseudo-terminal, some USB adapters) keeps its lines untouched.
    if (m_port.HasModemLines()) {
        // Supported means that the port has modem lines, not that the line is raised: with rts
        // false the flag is still true and the line is cleared.
        rtsSupported = true;
        SetFlags(rts ? SETRTS : CLRRTS);
        dtrSupported = true;
        SetFlags(dtr ? SETDTR : CLRDTR);
    }
    if (m_port.CheckLineSettings() != 0)
        throw RS232LogicException("RS232 opened, but communication failed. (Open)");
}

// Closing a closed port does nothing. The support flags are cleared before the error check, so
// they are false even when this raises.
void CRs232::Close()
{
    if (!m_port.IsOpen())
        return;
    const int error = m_port.Close();
    rtsSupported = false;
    dtrSupported = false;
    if (error != 0)
        throw RS232CommException("RS232 close handle failed. (Close)");
}

// A new value takes effect with the next read or write, because the running loops have already
// computed their deadline; only a write that makes progress picks it up sooner.
void CRs232::SetTimeout(uint32_t readMs, uint32_t writeMs)
{
    if (!m_port.IsOpen())
        throw RS232CommException("RS232 set timeout failed. (SetTimeout)");
    m_readTimeoutMs = readMs;
    m_writeTimeoutMs = writeMs;
}

void CRs232::GetTimeout(uint32_t& readMs, uint32_t& writeMs)
{
    if (!m_port.IsOpen())
        throw RS232CommException("RS232 get current read timeout failed. (GetTimeout)");
    readMs = m_readTimeoutMs;
    writeMs = m_writeTimeoutMs;
}

void CRs232::SetFlags(int code)
{
    // Preset so that a closed port and an unknown code both end in the exception below, with
    // EINVAL as its code.
    int error = EINVAL;
    if (m_port.IsOpen()) {
        switch (code) {
        case SETRTS: error = m_port.SetRts(true); break;
        case CLRRTS: error = m_port.SetRts(false); break;
        case SETDTR: error = m_port.SetDtr(true); break;
        case CLRDTR: error = m_port.SetDtr(false); break;
        default: break;
        }
    }
    if (error != 0)
        throw RS232CommException("RS232 writing comm properties failed, see error code. (SetFlags)", error);
}

// Returns only when the port has accepted all n bytes; n = 0 returns at once, even on a closed
// port. When it raises, part of the data may already be sent, and the exception does not say how
// much.
void CRs232::WriteData(const void* bytes, uint32_t n)
{
    const uint8_t* next = static_cast<const uint8_t*>(bytes);
    uint32_t left = n;
    // The write time-out runs from the last byte the port accepted: a port that takes bytes slowly is
    // not a failure, one that takes none for the whole time-out is.
    int64_t deadlineMs = m_clock.NowMs() + m_writeTimeoutMs;
    while (left > 0) {
        if (!m_port.IsOpen())
            throw RS232CommException("RS232 write to device/file failed, see error code. (WriteData)", EBADF);
        size_t written = 0;
        const int error = m_port.WriteSome(next, left, written);
        if (error != 0)
            throw RS232CommException("RS232 write to device/file failed, see error code. (WriteData)", error);
        // Progress renews the deadline: with a 5000 ms time-out, bytes accepted at 4900 ms move it
        // to 9900 ms. The next attempt follows without a sleep.
        if (written > 0) {
            next += written;
            left -= static_cast<uint32_t>(written);
            deadlineMs = m_clock.NowMs() + m_writeTimeoutMs;
            continue;
        }
        if (m_clock.NowMs() >= deadlineMs)
            throw RS232TimeoutException("RS232 write to device/file timeout, see error code. (WriteData)", ETIMEDOUT);
        m_clock.SleepMs(kPollIntervalMs);
    }
}

uint32_t CRs232::ReadData(void* buffer, uint32_t n)
{
    if (n == 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // For n = 20 and a read time-out of 1500 ms the deadline lies 1520 ms ahead. Unlike the write
    // deadline it is fixed and not renewed by arriving bytes.
    uint32_t got = 0;
    // One millisecond per byte plus the read constant: the total time-out of the Windows port settings.
    const int64_t deadlineMs = m_clock.NowMs() + static_cast<int64_t>(n) + m_readTimeoutMs;
    for (;;) {
        if (!m_port.IsOpen())
            throw RS232CommException("RS232 read from device/file failed, see error code. (ReadData)", EBADF);
        size_t count = 0;
        const int error = m_port.ReadAvailable(out + got, n - got, count);
        if (error != 0) {
            if (error == ETIMEDOUT)
                throw RS232TimeoutException("RS232 read from device/file timeout, see error code. (ReadData)", error);
            throw RS232CommException("RS232 read from device/file failed, see error code. (ReadData)", error);
        }
        got += static_cast<uint32_t>(count);
        // Tested after the read, so even an expired deadline allows one attempt. The result may be
        // anything from 0 to n.
        if (got == n || m_clock.NowMs() >= deadlineMs)
            return got;
        if (count == 0)
            m_clock.SleepMs(kPollIntervalMs);
    }
}

// Lends timeoutMs to ReadData by swapping the member, so the wait is n + timeoutMs milliseconds:
// 10 bytes with a time-out of 0 still wait up to 10 ms.
uint32_t CRs232::ReadDataWaiting(void* buffer, uint32_t n, uint32_t timeoutMs)
{
    if (n == 0)
        return 0;
    if (!m_port.IsOpen())
        throw RS232CommException("RS232 reading current timeout failed. (ReadDataWaiting)");
    if (timeoutMs == m_readTimeoutMs)
        return ReadData(buffer, n);
    const uint32_t oldReadMs = m_readTimeoutMs;
    const uint32_t oldWriteMs = m_writeTimeoutMs;
    m_readTimeoutMs = timeoutMs;
    try {
        const uint32_t count = ReadData(buffer, n);
        m_readTimeoutMs = oldReadMs;
        m_writeTimeoutMs = oldWriteMs;
        return count;
    } catch (...) {
        // A failed read must not leave the borrowed time-out in force for later reads.
        m_readTimeoutMs = oldReadMs;
        m_writeTimeoutMs = oldWriteMs;
        throw;
    }
}

uint32_t CRs232::ReadInQueSize()
{
    size_t count = 0;
    // A closed port is reported as EBADF without asking the port.
    const int error = m_port.IsOpen() ? m_port.InputQueueBytes(count) : EBADF;
    if (error != 0)
        throw RS232CommException("RS232 reading in que size failed, see error code. (ReadInQueSize)", error);
    return static_cast<uint32_t>(count);
}

void CRs232::FlushIn()
{
    // Asking for the size first also makes a flush of a closed port raise.
    if (ReadInQueSize() != 0)
        m_port.PurgeInput();
}

bool CRs232::WaitForInQue(uint32_t n, uint32_t timeoutMs)
{
    if (n == 0)
        return false;
    const int64_t deadlineMs = m_clock.NowMs() + timeoutMs;
    for (;;) {
        const uint32_t waiting = ReadInQueSize();
        // kAnyByte needs its own test: as a plain number it would demand 4294967295 waiting bytes.
        if (n == kAnyByte ? waiting > 0 : waiting >= n)
            return false;
        // Checked after the queue, so a time-out of 0 still looks once and bytes arriving at the
        // last moment count as success.
        if (m_clock.NowMs() >= deadlineMs)
            return true;
        m_clock.SleepMs(kPollIntervalMs);
    }
}

}  // namespace Rs232
