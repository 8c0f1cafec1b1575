/*
 * Pairs a datagram socket with an event descriptor and polls both, so that cancelRead() on one
 * thread ends a wait on another. open() creates the two and may fix the peer; otherwise connect()
 * does so later. read() takes a queued datagram at once and waits only when there is none. Failed
 * system calls pass through fail(), which keeps errno for getLastError().
 */
#include "UDPConnectionAsynch.h"

#include "UdpSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace opix;

UDPConnectionAsynch::UDPConnectionAsynch()
    : m_socket(udpsocket::kNoSocket), m_localPort(0), m_cancelEvent(-1), m_connected(false), m_lastError(0)
{
    std::memset(&m_remoteAddress, 0, sizeof(m_remoteAddress));
    std::memset(&m_localAddress, 0, sizeof(m_localAddress));
}

UDPConnectionAsynch::~UDPConnectionAsynch() { closeAll(); }

// Call it right after the failed call: any later system call, a close included, may overwrite
// errno.
int UDPConnectionAsynch::fail()
{
    m_lastError = errno;
    return -1;
}

void UDPConnectionAsynch::closeAll()
{
    udpsocket::closeSocket(m_socket);
    if (m_cancelEvent >= 0) {
        ::close(m_cancelEvent);
        // Stops a second closeAll() from closing a descriptor number that the system may have
        // reused, and makes cancelRead() do nothing.
        m_cancelEvent = -1;
    }
}

int UDPConnectionAsynch::open(const char* remoteAddress, int remotePort, const char* localAddress, int localPort,
                              int sendBufferBytes, int receiveBufferBytes)
{
    m_localPort = static_cast<uint32_t>(localPort);
    closeAll();
    // Non-blocking, so that consuming the signal can never hang the reader.
    m_cancelEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0 || m_cancelEvent < 0) {
        fail();
        closeAll();
        return -1;
    }
    if (!udpsocket::bindLocal(m_socket, localAddress, localPort)) {
        fail();
        udpsocket::closeSocket(m_socket);
        return -1;
    }
    udpsocket::setBuffersAndReuse(m_socket, sendBufferBytes, receiveBufferBytes);
    // Without a remote address the socket is only bound, and connect() has to name the peer later.
    if (remoteAddress != nullptr && *remoteAddress != '\0') {
        in_addr remote;
        if (!udpsocket::parseIpv4(remoteAddress, remote)) {
            m_lastError = EINVAL;
            udpsocket::closeSocket(m_socket);
            return -1;
        }
        m_remoteAddress = udpsocket::makeAddress(remote, remotePort);
        // Connecting a UDP socket sends nothing: it sets the default destination and filters out
        // other senders. Success does not show that the peer is reachable.
        if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&m_remoteAddress), sizeof(m_remoteAddress)) != 0) {
            fail();
            udpsocket::closeSocket(m_socket);
            return -1;
        }
        m_connected = true;
    }
    // Port 0 lets the system choose, so the real number has to be read back. A port that was asked
    // for is kept as it is.
    if (m_localPort == 0)
        m_localPort = udpsocket::readLocalPort(m_socket);
    return 0;
}

int UDPConnectionAsynch::recv(char*, int) { return -1; }

// Returns 1 when the socket needs attention, 0 on timeout or cancel, and -1 on error.
int UDPConnectionAsynch::waitForData(uint32_t timeoutMs)
{
    pollfd waits[2] = {{m_socket, POLLIN, 0}, {m_cancelEvent, POLLIN, 0}};
    // poll() takes a signed int and waits forever on a negative one. A timeout of 3000000000 would
    // turn negative, so it is capped at 2147483647, about 24.8 days.
    int waitMs = timeoutMs == kWaitForeverMs ? -1 : static_cast<int>(timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : timeoutMs);
    int ready;
    // A signal restarts the wait with the full timeout, so interruptions can lengthen it.
    do {
        ready = ::poll(waits, 2, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return fail();
    if (ready == 0)
        return 0;
    // A cancel wins over a datagram that is ready at the same time. The datagram stays queued in
    // the socket for the next read.
    if (waits[1].revents & POLLIN) {
        eventfd_t consumed;
        // Reading sets the counter back to 0. If it stayed set, every later wait would end at
        // once.
        eventfd_read(m_cancelEvent, &consumed);
        return 0;
    }
    return 1;
}

// A result of 0 can mean a timeout, a cancel or an empty datagram. While datagrams are queued the
// cancel signal is not looked at, so a caller that wants to stop needs a flag of its own, as
// ReceiverThread has in m_running.
int UDPConnectionAsynch::read(char* buffer, int length, uint32_t timeoutMs)
{
    int received = udpsocket::receiveOne(m_socket, buffer, length, true, nullptr);
    if (received >= 0)
        return received;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return fail();
    const int ready = waitForData(timeoutMs);
    if (ready <= 0)
        return ready;
    received = udpsocket::receiveOne(m_socket, buffer, length, true, nullptr);
    if (received >= 0)
        return received;
    // poll() can report a datagram that is gone by the time it is fetched, for example one
    // discarded for a bad checksum. That counts as nothing read, not as an error.
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return 0;
    return fail();
}

int UDPConnectionAsynch::send(const char* data, int length)
{
    int sent = udpsocket::sendConnected(m_socket, m_connected, data, length);
    return sent < 0 ? fail() : sent;
}

int UDPConnectionAsynch::sendTo(const char* data, int length, const sockaddr_in& destination)
{
    int sent = udpsocket::sendTo(m_socket, data, length, destination);
    return sent < 0 ? fail() : sent;
}

int UDPConnectionAsynch::sendWithLoss(const char* data, int length, float lossProbability)
{
    int sent = udpsocket::sendWithLoss(m_socket, m_connected, data, length, lossProbability);
    return sent < 0 ? fail() : sent;
}

int UDPConnectionAsynch::close()
{
    closeAll();
    return 0;
}

uint32_t UDPConnectionAsynch::getLocalPort() { return m_localPort; }

const sockaddr_in* UDPConnectionAsynch::getRemoteAddress() { return &m_remoteAddress; }

// The pointer leads into this object, and the next call refreshes what it points to.
const sockaddr_in* UDPConnectionAsynch::getLocalAddress()
{
    socklen_t size = sizeof(m_localAddress);
    if (m_socket != udpsocket::kNoSocket)
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&m_localAddress), &size);
    return &m_localAddress;
}

void UDPConnectionAsynch::cancelRead()
{
    // Each write adds 1 to the counter and one read clears it, so several cancels before a wait
    // end only one wait.
    if (m_cancelEvent >= 0)
        eventfd_write(m_cancelEvent, 1);
}

int UDPConnectionAsynch::getLastError() { return m_lastError; }

// Needs a socket from open(). Any failure closes the socket and the event descriptor, so open()
// must be called again before another try.
int UDPConnectionAsynch::connect(const char* remoteAddress, int remotePort)
{
    in_addr remote;
    if (!udpsocket::parseIpv4(remoteAddress, remote)) {
        m_lastError = EINVAL;
        closeAll();
        return -1;
    }
    m_remoteAddress = udpsocket::makeAddress(remote, remotePort);
    if (m_socket == udpsocket::kNoSocket ||
        ::connect(m_socket, reinterpret_cast<const sockaddr*>(&m_remoteAddress), sizeof(m_remoteAddress)) != 0) {
        fail();
        closeAll();
        return -1;
    }
    if (m_localPort == 0)
        m_localPort = udpsocket::readLocalPort(m_socket);
    m_connected = true;
    return 0;
}

void UDPConnectionAsynch::setBroadcast()
{
    if (m_socket != udpsocket::kNoSocket)
        udpsocket::setBroadcast(m_socket);
}
