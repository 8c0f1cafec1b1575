#include "devices/links/Udp.h"

#include "devices/links/LinkExceptions.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>

#include <sys/socket.h>

namespace UDP {

const char* const CUDP::kDefaultLocalHost = "192.168.1.10";
const char* const CUDP::kDefaultRemoteHost = "192.168.1.20";

CUDP::CUDP(const std::string& localHost, uint16_t localPort, const std::string& remoteHost, uint16_t remotePort,
           CClock& clock)
    : CSocketLink("UDP", "CUDP", clock)
{
    Open(localHost, localPort, remoteHost, remotePort);
}

CUDP::~CUDP()
{
    try {
        if (IsOpen())
            Close();
    } catch (const Poco::Exception&) {
        // A destructor cannot report; the socket is released either way.
    }
}

void CUDP::Open()
{
    try {
        Open(kDefaultLocalHost, kDefaultLocalPort, kDefaultRemoteHost, kDefaultRemotePort);
    } catch (const Poco::Exception& e) {
        RaiseFailure(Message("open failed", "Open"), &e);
    }
}

void CUDP::Open(const std::string& localHost, uint16_t localPort, const std::string& remoteHost, uint16_t remotePort)
{
    try {
        const Poco::Net::SocketAddress local(localHost, localPort);
        const Poco::Net::SocketAddress remote(remoteHost, remotePort);
        m_socket.reset();
        m_socket.reset(new Poco::Net::DatagramSocket(local, false, false));
        m_socket->connect(remote);
        ResetRing();
        SetTimeout(kDefaultTimeoutMs, kDefaultTimeoutMs);
        MarkOpened(true);
    } catch (const Poco::InvalidArgumentException& e) {
        RaiseInvalidArgument(Message("failed to create DatagramSocket", "Open"), e);
    } catch (const Poco::Exception& e) {
        RaiseFailure(Message("open device failed", "Open"), &e);
    }
}

void CUDP::WriteData(const void* bytes, uint32_t n)
{
    if (n == 0)
        return;
    try {
        if (!m_socket)
            throw Poco::IllegalStateException("no socket");
        m_socket->sendBytes(bytes, static_cast<int>(n));
    } catch (const Poco::Exception& e) {
        RaiseFailure(Message("write data failed", "WriteData"), &e);
    }
}

uint32_t CUDP::ReceiveOnce(uint8_t* buffer, uint32_t maxBytes)
{
    // MSG_TRUNC makes the kernel report the datagram's real length, so that a datagram larger than the
    // buffer is reported instead of being cut short unnoticed.
    const int received = m_socket->receiveBytes(buffer, static_cast<int>(maxBytes), MSG_TRUNC);
    return received > 0 ? static_cast<uint32_t>(received) : 0;
}

bool CUDP::MayReceive(uint32_t available, uint32_t freeBytes) const
{
    // The socket reports the length of its next datagram: take it only when it fits whole into the ring,
    // so that no datagram is cut. One larger than the receive buffer is received (and refused) anyway.
    return available <= freeBytes || available > kReceiveBufferBytes;
}

void CUDP::OnReadableWithoutBytes()
{
    // An empty datagram carries nothing; a send that found no listener at the peer's port comes back as
    // a refusal on the next receive. Neither is input, and a datagram link has no connection to lose.
    uint8_t nothing = 0;
    try {
        m_socket->receiveBytes(&nothing, 0);
    } catch (const Poco::Net::ConnectionRefusedException&) {
    }
}

void CUDP::RaiseFailure(const std::string& message, const Poco::Exception* nested) const
{
    if (nested != nullptr)
        throw UDPException(message, *nested);
    throw UDPException(message);
}

void CUDP::RaiseTimeout(const std::string& message, const Poco::Exception& nested) const
{
    throw UDPTimeoutException(message, nested);
}

void CUDP::RaiseInvalidArgument(const std::string& message, const Poco::Exception& nested) const
{
    throw UDPInvalidArgument(message, nested);
}

}  // namespace UDP
