// The small POSIX socket layer under both UDP connection kinds: the steps they share (socket options,
// address parsing, connect, lossy send). Plain functions over a file descriptor.
#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace opix {
namespace udpsocket {

const int kNoSocket = -1;

// A numeric dotted IPv4 address (as inet_addr accepts it, without the broadcast text's ambiguity: the caller
// decides about "255.255.255.255") into address; false otherwise.
bool parseIpv4(const char* text, in_addr& address);
sockaddr_in makeAddress(const in_addr& address, int port);

// Binds to the local address (any when empty) and port; false on an invalid address or a failed bind.
bool bindLocal(int socket, const char* localAddress, int localPort);
// Receive and send buffer sizes and address reuse; failures ignored.
void setBuffersAndReuse(int socket, int sendBufferBytes, int receiveBufferBytes);
void setChecksumOff(int socket);
void setBroadcast(int socket);
// The socket's bound port in host order, 0 when unknown.
uint32_t readLocalPort(int socket);
void closeSocket(int& socket);

// The send of a connected socket that drops with probability p; see IUDPConnection::sendWithLoss.
int sendWithLoss(int socket, bool connected, const char* data, int length, float lossProbability);
// One datagram on a connected socket; -1 when not connected.
int sendConnected(int socket, bool connected, const char* data, int length);
int sendTo(int socket, const char* data, int length, const sockaddr_in& destination);
// Receives one datagram without waiting (flags add MSG_DONTWAIT when asked); a datagram longer than length
// is reported as -1 and lost. When from is given, the sender's address is stored there.
int receiveOne(int socket, char* buffer, int length, bool dontWait, sockaddr_in* from);

} // namespace udpsocket
} // namespace opix
