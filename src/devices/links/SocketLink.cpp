/*
 * Common half of the socket links: it moves arrived bytes from the socket into a ring and serves
 * reads from there. ReadInQueSize, WaitForInQue and ReadData all drain the socket through
 * TakeWaitingInput, so merely asking for the size already receives data. The Unwrapped methods let
 * raw POCO exceptions through; the public ones catch them and hand them to RaiseCaught, which
 * turns them into the link's own family. A missing socket is raised as an IllegalStateException
 * and takes the same path.
 */
#include "devices/links/SocketLink.h"

#include <Poco/Timespan.h>

#include <algorithm>

namespace ICOMM {

namespace {
const int64_t kPollIntervalMs = 1;
}

// The ring counts in 16 bits, so kReceiveBufferBytes must not exceed 65535.
CSocketLink::CSocketLink(const char* prefix, const char* className, CClock& clock)
    : m_prefix(prefix), m_className(className), m_clock(clock),
      m_receiveRing(new BRXExtBuffer(static_cast<uint16_t>(kReceiveBufferBytes)))
{
}

std::string CSocketLink::Message(const char* what, const char* operation) const
{
    return std::string(m_prefix) + " " + what + " (" + m_className + "::" + operation + ").";
}

// With timeoutClass set, a caught Poco::TimeoutException or subclass stays a time-out; otherwise
// it becomes a general failure. RaiseFailure must not return: callers such as ReadInQueSize have
// no return value after their catch block.
void CSocketLink::RaiseCaught(const Poco::Exception& caught, const std::string& message, bool timeoutClass) const
{
    if (timeoutClass && dynamic_cast<const Poco::TimeoutException*>(&caught) != nullptr)
        RaiseTimeout(message, caught);
    RaiseFailure(message, &caught);
    __builtin_unreachable();  // the compiler does not carry [[noreturn]] through a virtual call
}

void CSocketLink::Close()
{
    try {
        if (Poco::Net::Socket* socket = Socket())
            socket->close();
    } catch (const Poco::Exception& e) {
        RaiseCaught(e, Message("closing failed", "Close"), false);
    }
    m_opened = false;
    DropSocket();
    // Unread bytes of the old connection must not turn up after the next open.
    m_receiveRing->Reset();
}

void CSocketLink::SetTimeout(uint32_t readMs, uint32_t writeMs)
{
    try {
        Poco::Net::Socket* socket = Socket();
        if (socket == nullptr)
            throw Poco::IllegalStateException("no socket");
        // Timespan counts microseconds: 1500 ms becomes 1500000.
        socket->setReceiveTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(readMs) * 1000));
        socket->setSendTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(writeMs) * 1000));
        // Stored only after the socket took both values, so GetTimeout does not report a setting
        // that was refused.
        m_readTimeoutMs = readMs;
        m_writeTimeoutMs = writeMs;
    } catch (const Poco::Exception& e) {
        RaiseCaught(e, Message("setting timeout failed", "SetTimeout"), false);
    }
}

void CSocketLink::GetTimeout(uint32_t& readMs, uint32_t& writeMs)
{
    try {
        Poco::Net::Socket* socket = Socket();
        if (socket == nullptr)
            throw Poco::IllegalStateException("no socket");
        // The values as set: the kernel rounds socket time-outs to its tick, and a caller that saves and
        // restores a time-out must get back what it put in.
        readMs = m_readTimeoutMs;
        writeMs = m_writeTimeoutMs;
    } catch (const Poco::Exception& e) {
        RaiseCaught(e, Message("getting timeout failed", "GetTimeout"), false);
    }
}

Poco::Net::Socket& CSocketLink::OpenSocket()
{
    Poco::Net::Socket* socket = Socket();
    if (socket == nullptr)
        throw Poco::IllegalStateException("no socket");
    return *socket;
}

uint32_t CSocketLink::SocketAvailable()
{
    // available() is signed; without the clamp, -1 would turn into 4294967295 waiting bytes.
    return static_cast<uint32_t>(std::max(OpenSocket().available(), 0));
}

void CSocketLink::TakeWaitingInput()
{
    // A UDP socket reports only the length of its next datagram: a short one at the head would hide every
    // datagram behind it from a caller that waits for a number of bytes. So every datagram (and every byte
    // of a stream) that has arrived moves into the ring at once, as far as the ring has room.
    while (OpenSocket().poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
        const uint32_t available = SocketAvailable();
        // Readable without bytes is how a stream closed by its peer or an empty datagram shows
        // itself. The handler has to consume that event or raise, because the loop polls again at
        // once and would otherwise spin.
        if (available == 0) {
            OnReadableWithoutBytes();
            continue;
        }
        const uint32_t freeBytes = m_receiveRing->Capacity() - m_receiveRing->GetDataLength();
        // What is refused here stays in the socket, to be fetched once reads have made room.
        if (!MayReceive(available, freeBytes))
            return;
        // With 3000 bytes available and 1000 free in the ring, at most 1000 are asked for.
        const uint32_t asked = std::min({available, kReceiveBufferBytes, freeBytes});
        const uint32_t received = ReceiveOnce(m_receiveBuffer, asked);
        // Must come before the 16-bit cast below, which would cut off a larger count.
        if (received > kReceiveBufferBytes || received > asked)
            throw Poco::RangeException(Message("small buffer", "ReadData"));
        m_receiveRing->getWritingPosition(m_receiveBuffer, static_cast<uint16_t>(received));
    }
}

uint32_t CSocketLink::QueueSizeUnwrapped()
{
    TakeWaitingInput();
    // Counts both places: 4096 bytes in the ring and 500 left in the socket give 4596.
    return m_receiveRing->GetDataLength() + SocketAvailable();
}

uint32_t CSocketLink::ReadInQueSize()
{
    try {
        return QueueSizeUnwrapped();
    } catch (const Poco::Exception& e) {
        RaiseCaught(e, Message("reading queue size failed", "ReadInQueSize"), false);
    }
}

bool CSocketLink::WaitForInQue(uint32_t n, uint32_t timeoutMs)
{
    if (n == 0)
        return false;
    const int64_t deadlineMs = m_clock.NowMs() + timeoutMs;
    for (;;) {
        // Each poll also empties the socket into the ring, so short datagrams add up towards n.
        const uint32_t waiting = ReadInQueSize();
        const bool satisfied = n == kAnyByte ? waiting > 0 : waiting >= n;
        if (satisfied || m_receiveRing->GetDataLength() >= n)
            return false;
        if (m_clock.NowMs() >= deadlineMs)
            return true;
        m_clock.SleepMs(kPollIntervalMs);
    }
}

uint32_t CSocketLink::ReadDataUnwrapped(void* buffer, uint32_t n)
{
    // A ring of 100 bytes serves n = 40 without touching the socket; one holding exactly 40 is
    // topped up first. Nothing waits here, so the result can be 0.
    if (m_receiveRing->GetDataLength() <= n)
        TakeWaitingInput();
    const uint32_t taken = std::min<uint32_t>(n, m_receiveRing->GetDataLength());
    // The ring raises on a read while empty, even for zero bytes.
    if (taken > 0)
        m_receiveRing->Read(static_cast<uint8_t*>(buffer), static_cast<uint16_t>(taken));
    return taken;
}

uint32_t CSocketLink::ReadData(void* buffer, uint32_t n)
{
    if (n == 0)
        return 0;
    try {
        return ReadDataUnwrapped(buffer, n);
    } catch (const Poco::Exception& e) {
        RaiseCaught(e, Message("read data failed", "ReadData"), true);
    }
}

uint32_t CSocketLink::ReadDataWaiting(void* buffer, uint32_t n, uint32_t timeoutMs)
{
    try {
        uint32_t readMs = 0;
        uint32_t writeMs = 0;
        // Runs before the test for n = 0, so a link without a socket raises here even when nothing
        // is asked for.
        GetTimeout(readMs, writeMs);
        if (n == 0)
            return 0;
        SetTimeout(timeoutMs, writeMs);
        // The result is ignored on purpose: after a time-out, ReadData hands over whatever has
        // arrived, possibly nothing.
        WaitForInQue(n, timeoutMs);
        const uint32_t count = ReadData(buffer, n);
        SetTimeout(readMs, writeMs);
        return count;
    } catch (const Poco::Exception& e) {
        RaiseCaught(e, Message("read data failed", "ReadDataWaiting"), true);
    }
}

void CSocketLink::FlushIn()
{
    try {
        const uint32_t available = SocketAvailable();
        if (available > 0)
            ReceiveOnce(m_receiveBuffer, std::min<uint32_t>(available, kReceiveBufferBytes));
        // Reset allocates new storage, so an empty ring is left alone.
        if (m_receiveRing->GetDataLength() > 0)
            m_receiveRing->Reset();
    } catch (const Poco::Exception& e) {
        RaiseCaught(e, Message("flushing failed", "FlushIn"), false);
    }
}

}  // namespace ICOMM
