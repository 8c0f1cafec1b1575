#include "devices/links/Tcpip.h"

#include "devices/links/LinkExceptions.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>

#include <cerrno>
#include <sys/socket.h>

namespace TCPIP {

namespace {

// A peer that reset the connection: ECONNRESET on the first send after the reset, EPIPE on later ones
// (the Windows link sees WSAECONNRESET, 10054, in both cases).
bool IsConnectionReset(const Poco::Exception& e)
{
    return dynamic_cast<const Poco::Net::ConnectionResetException*>(&e) != nullptr || e.code() == ECONNRESET ||
           e.code() == EPIPE;
}

}  // namespace

const char* const CTCPIP::kDefaultRemoteHost = "192.168.1.20";

CTCPIP::CTCPIP(const std::string& remoteHost, uint16_t remotePort, CClock& clock)
    : CSocketLink("TCPIP", "CTCPIP", clock)
{
    Open(remoteHost, remotePort);
}

CTCPIP::~CTCPIP()
{
    try {
        if (IsOpen())
            Close();
    } catch (const Poco::Exception&) {
        // A destructor cannot report; the socket is released either way.
    }
}

void CTCPIP::Open()
{
    try {
        Open(kDefaultRemoteHost, kDefaultRemotePort);
    } catch (const Poco::Exception& e) {
        RaiseFailure(Message("open failed", "Open"), &e);
    }
}

void CTCPIP::Open(const std::string& remoteHost, uint16_t remotePort)
{
    m_remoteHost = remoteHost;
    m_remotePort = remotePort;
    try {
        Connect();
        ResetRing();
    } catch (const Poco::InvalidArgumentException& e) {
        RaiseInvalidArgument(Message("failed to create DatagramUSocket", "Open"), e);
    } catch (const Poco::Exception& e) {
        RaiseFailure(Message("open device failed", "Open"), &e);
    }
}

void CTCPIP::Connect()
{
    const Poco::Net::SocketAddress remote(m_remoteHost, m_remotePort);
    m_socket.reset();
    m_socket.reset(new Poco::Net::StreamSocket());
    m_socket->connect(remote);
    // The card's protocol is small frames answered at once; Nagle's algorithm would hold a poke or a
    // request back until the previous segment is acknowledged, which a waiting card delays.
    m_socket->setNoDelay(true);
    SetTimeout(kDefaultTimeoutMs, kDefaultTimeoutMs);
    MarkOpened(true);
}

void CTCPIP::SendAll(const void* bytes, uint32_t n)
{
    if (!m_socket)
        throw Poco::IllegalStateException("no socket");
    const char* next = static_cast<const char*>(bytes);
    uint32_t left = n;
    while (left > 0) {
        // MSG_NOSIGNAL: a peer that is gone must become an exception here, not a SIGPIPE for the process.
        const int sent = m_socket->sendBytes(next, static_cast<int>(left), MSG_NOSIGNAL);
        if (sent <= 0)
            throw Poco::IOException("no byte sent");
        next += sent;
        left -= static_cast<uint32_t>(sent);
    }
}

void CTCPIP::WriteData(const void* bytes, uint32_t n)
{
    if (n == 0)
        return;
    try {
        try {
            SendAll(bytes, n);
        } catch (const Poco::Exception& e) {
            if (!IsConnectionReset(e))
                throw;
            Open(m_remoteHost, m_remotePort);
            SendAll(bytes, n);
        }
    } catch (const Poco::Exception& e) {
        RaiseFailure(Message("write data failed", "WriteData"), &e);
    }
}

uint32_t CTCPIP::ReceiveOnce(uint8_t* buffer, uint32_t maxBytes)
{
    const int received = m_socket->receiveBytes(buffer, static_cast<int>(maxBytes));
    return received > 0 ? static_cast<uint32_t>(received) : 0;
}

bool CTCPIP::MayReceive(uint32_t /*available*/, uint32_t freeBytes) const
{
    // A stream can be taken in pieces: what does not fit now stays in the socket.
    return freeBytes > 0;
}

void CTCPIP::OnReadableWithoutBytes()
{
    // Readable without a byte: the peer ended the stream (the receive gives 0) or reset it (the receive
    // raises). Waiting for a later send to notice would cost the caller its whole read time-out.
    std::string how = "ended";
    try {
        uint8_t byte = 0;
        if (m_socket->receiveBytes(&byte, 1, MSG_PEEK) > 0)
            return;  // a byte came after all: the stream goes on
    } catch (const Poco::Net::NetException& e) {
        how = "reset (" + e.displayText() + ")";
    }
    // The bytes that arrived before the break stay in the ring for the caller.
    Connect();
    throw Poco::Net::ConnectionResetException("TCPIP the peer's stream " + how + ", connected again");
}

void CTCPIP::RaiseFailure(const std::string& message, const Poco::Exception* nested) const
{
    if (nested != nullptr)
        throw TCPIPException(message, *nested);
    throw TCPIPException(message);
}

void CTCPIP::RaiseTimeout(const std::string& message, const Poco::Exception& nested) const
{
    throw TCPIPTimeoutException(message, nested);
}

void CTCPIP::RaiseInvalidArgument(const std::string& message, const Poco::Exception& nested) const
{
    throw TCPIPInvalidArgument(message, nested);
}

}  // namespace TCPIP
