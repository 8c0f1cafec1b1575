/*
 * Wraps a plain datagram socket whose read() polls for a datagram and then receives it. open()
 * leaves the socket without a peer, aimed at the broadcast address, or connected to one remote
 * address. m_connected tells these cases apart: until it is set, each datagram received makes its
 * sender the remote address. A wait ends with a datagram, a timeout or an error, since
 * cancelRead() has no effect here.
 */
#include "UDPConnectionClassic.h"

#include "UdpSocket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace opix {

namespace {
const char* const kBroadcastAddress = "255.255.255.255";
}

UDPConnectionClassic::UDPConnectionClassic()
    : m_socket(udpsocket::kNoSocket), m_localPort(0), m_connected(false), m_lastError(0)
{
    std::memset(&m_remoteAddress, 0, sizeof(m_remoteAddress));
    std::memset(&m_localAddress, 0, sizeof(m_localAddress));
}

UDPConnectionClassic::~UDPConnectionClassic() { udpsocket::closeSocket(m_socket); }

// Must directly follow the failed call, before a close or another system call can change errno.
int UDPConnectionClassic::fail()
{
    m_lastError = errno;
    return -1;
}

int UDPConnectionClassic::open(const char* remoteAddress, int remotePort, const char* localAddress, int localPort,
                               int sendBufferBytes, int receiveBufferBytes)
{
    m_localPort = static_cast<uint32_t>(localPort);
    udpsocket::closeSocket(m_socket);
    m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket < 0) {
        // The other methods test for a missing socket by comparing with kNoSocket, so a failed
        // creation has to leave exactly that value.
        m_socket = udpsocket::kNoSocket;
        return fail();
    }
    // A failed bind leaves the unbound socket open, as the channels expect to find it.
    if (!udpsocket::bindLocal(m_socket, localAddress, localPort))
        return fail();
    udpsocket::setBuffersAndReuse(m_socket, sendBufferBytes, receiveBufferBytes);
    udpsocket::setChecksumOff(m_socket);
    // Without a peer the socket stays unconnected and accepts datagrams from any sender.
    if (remoteAddress == nullptr || *remoteAddress == '\0') {
        // The channels send the bound port to the camera, so it must be known without a peer.
        if (m_localPort == 0)
            m_localPort = udpsocket::readLocalPort(m_socket);
        return 0;
    }
    // The socket is not connected to the broadcast address: answers come from a device's own
    // address, and a connected socket would filter them out.
    if (std::strcmp(remoteAddress, kBroadcastAddress) == 0) {
        in_addr broadcast;
        // All bits are set, so the value is the same in either byte order and needs no htonl().
        broadcast.s_addr = INADDR_BROADCAST;
        m_remoteAddress = udpsocket::makeAddress(broadcast, remotePort);
        return 0;
    }
    in_addr remote;
    if (!udpsocket::parseIpv4(remoteAddress, remote)) {
        // EINVAL is stored directly, as fail() would pick up whatever errno held. The bound socket
        // stays open here, whereas connect() closes it on the same error.
        m_lastError = EINVAL;
        return -1;
    }
    m_remoteAddress = udpsocket::makeAddress(remote, remotePort);
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&m_remoteAddress), sizeof(m_remoteAddress)) != 0)
        return fail();
    // Set only once the peer is fixed. From here on recv() leaves m_remoteAddress alone.
    m_connected = true;
    if (m_localPort == 0)
        m_localPort = udpsocket::readLocalPort(m_socket);
    return 0;
}

// Sets no time limit of its own; read() puts waitForData() in front of it for that.
int UDPConnectionClassic::recv(char* buffer, int length)
{
    sockaddr_in sender;
    int received = udpsocket::receiveOne(m_socket, buffer, length, false, &sender);
    if (received < 0)
        return fail();
    // After a broadcast this is how the answering device becomes known: getRemoteAddress() then
    // gives the sender of the latest datagram.
    if (!m_connected)
        m_remoteAddress = sender;
    return received;
}

int UDPConnectionClassic::waitForData(uint32_t timeoutMs)
{
    // poll() skips negative descriptors instead of failing on them, so a missing socket is
    // reported here as EBADF.
    if (m_socket == udpsocket::kNoSocket) {
        m_lastError = EBADF;
        return -1;
    }
    pollfd readable{m_socket, POLLIN, 0};
    // poll() reads a negative timeout as no limit, so values beyond the signed range are capped.
    // 5000 passes unchanged, and 0 only checks and returns at once.
    int waitMs = timeoutMs == kWaitForeverMs ? -1 : static_cast<int>(timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : timeoutMs);
    int ready;
    // An interrupted poll() is no failure. It starts again with the whole timeout.
    do {
        ready = ::poll(&readable, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return fail();
    // A pending socket error also gives 1, and the receive that follows then reports it.
    return ready == 0 ? 0 : 1;
}

int UDPConnectionClassic::read(char* buffer, int length, uint32_t timeoutMs)
{
    const int ready = waitForData(timeoutMs);
    // On a timeout (0) or an error (-1) the buffer is left untouched.
    if (ready <= 0)
        return ready;
    return recv(buffer, length);
}

int UDPConnectionClassic::send(const char* data, int length)
{
    int sent = udpsocket::sendConnected(m_socket, m_connected, data, length);
    return sent < 0 ? fail() : sent;
}

int UDPConnectionClassic::sendTo(const char* data, int length, const sockaddr_in& destination)
{
    int sent = udpsocket::sendTo(m_socket, data, length, destination);
    return sent < 0 ? fail() : sent;
}

int UDPConnectionClassic::sendWithLoss(const char* data, int length, float lossProbability)
{
    int sent = udpsocket::sendWithLoss(m_socket, m_connected, data, length, lossProbability);
    return sent < 0 ? fail() : sent;
}

int UDPConnectionClassic::close()
{
    udpsocket::closeSocket(m_socket);
    return 0;
}

uint32_t UDPConnectionClassic::getLocalPort() { return m_localPort; }

const sockaddr_in* UDPConnectionClassic::getRemoteAddress() { return &m_remoteAddress; }

// Asks the system anew on each call while a socket is open, otherwise returns the address last
// stored. The pointer stays valid only as long as this object.
const sockaddr_in* UDPConnectionClassic::getLocalAddress()
{
    socklen_t size = sizeof(m_localAddress);
    if (m_socket != udpsocket::kNoSocket)
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&m_localAddress), &size);
    return &m_localAddress;
}

// A read on another thread runs on until a datagram or its timeout, so one that must be stoppable
// needs a finite timeout.
void UDPConnectionClassic::cancelRead() {}

int UDPConnectionClassic::getLastError() { return m_lastError; }

// Fixes the peer of a socket that open() has created. A failure closes that socket, so open() has
// to come before the next attempt.
int UDPConnectionClassic::connect(const char* remoteAddress, int remotePort)
{
    in_addr remote;
    if (!udpsocket::parseIpv4(remoteAddress, remote)) {
        m_lastError = EINVAL;
        udpsocket::closeSocket(m_socket);
        return -1;
    }
    m_remoteAddress = udpsocket::makeAddress(remote, remotePort);
    if (m_socket == udpsocket::kNoSocket ||
        ::connect(m_socket, reinterpret_cast<const sockaddr*>(&m_remoteAddress), sizeof(m_remoteAddress)) != 0) {
        // The error is saved before the socket is closed, since closing may change errno.
        fail();
        udpsocket::closeSocket(m_socket);
        return -1;
    }
    if (m_localPort == 0)
        m_localPort = udpsocket::readLocalPort(m_socket);
    m_connected = true;
    return 0;
}

// Linux refuses to send to a broadcast address until the socket allows it. The setting belongs to
// the socket, so call this after open(), and again after each reopening; without a socket nothing
// happens.
void UDPConnectionClassic::setBroadcast()
{
    if (m_socket != udpsocket::kNoSocket)
        udpsocket::setBroadcast(m_socket);
}

} // namespace opix
