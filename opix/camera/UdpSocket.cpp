#include "UdpSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace opix {
namespace udpsocket {

bool parseIpv4(const char* text, in_addr& address)
{
    if (text == nullptr || *text == '\0')
        return false;
    return inet_aton(text, &address) != 0;
}

sockaddr_in makeAddress(const in_addr& address, int port)
{
    sockaddr_in result;
    std::memset(&result, 0, sizeof(result));
    result.sin_family = AF_INET;
    result.sin_addr = address;
    result.sin_port = htons(static_cast<uint16_t>(port));
    return result;
}

bool bindLocal(int socket, const char* localAddress, int localPort)
{
    in_addr address;
    address.s_addr = htonl(INADDR_ANY);
    if (localAddress != nullptr && *localAddress != '\0' && !parseIpv4(localAddress, address))
        return false;
    sockaddr_in local = makeAddress(address, localPort);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

void setBuffersAndReuse(int socket, int sendBufferBytes, int receiveBufferBytes)
{
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof(receiveBufferBytes));
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof(sendBufferBytes));
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

void setChecksumOff(int socket)
{
#ifdef SO_NO_CHECK
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_NO_CHECK, &on, sizeof(on));
#else
    (void)socket;
#endif
}

void setBroadcast(int socket)
{
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
}

uint32_t readLocalPort(int socket)
{
    sockaddr_in local;
    socklen_t size = sizeof(local);
    if (socket == kNoSocket || getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

void closeSocket(int& socket)
{
    if (socket != kNoSocket) {
        ::close(socket);
        socket = kNoSocket;
    }
}

int sendConnected(int socket, bool connected, const char* data, int length)
{
    if (!connected || socket == kNoSocket || length < 0)
        return -1;
    ssize_t sent = ::send(socket, data, static_cast<size_t>(length), 0);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int sendWithLoss(int socket, bool connected, const char* data, int length, float lossProbability)
{
    if (!connected)
        return -1;
    // Two draws of 15 bits each: the loss aid was made for a runtime whose rand() gives 15 bits.
    double a = std::rand() % 32768;
    double b = std::rand() % 32768;
    double draw = a * 32767.0 + b;
    if (lossProbability != 0.0f && draw <= static_cast<double>(lossProbability) * 32767.0 * 32767.0)
        return length;
    return sendConnected(socket, connected, data, length);
}

int sendTo(int socket, const char* data, int length, const sockaddr_in& destination)
{
    if (socket == kNoSocket || length < 0)
        return -1;
    ssize_t sent = ::sendto(socket, data, static_cast<size_t>(length), 0,
                            reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int receiveOne(int socket, char* buffer, int length, bool dontWait, sockaddr_in* from)
{
    if (socket == kNoSocket || length < 0)
        return -1;
    sockaddr_in sender;
    socklen_t senderSize = sizeof(sender);
    int flags = MSG_TRUNC | (dontWait ? MSG_DONTWAIT : 0);
    ssize_t received;
    do {
        received = ::recvfrom(socket, buffer, static_cast<size_t>(length), flags,
                              reinterpret_cast<sockaddr*>(&sender), &senderSize);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return -1;
    if (received > length) {
        // The rest of an oversized datagram is gone: report it, as a too-small buffer always was.
        errno = EMSGSIZE;
        return -1;
    }
    if (from != nullptr)
        *from = sender;
    return static_cast<int>(received);
}

} // namespace udpsocket
} // namespace opix
