// The TCP byte link: a stream socket connected to the card. A read takes only what the socket holds
// now; bytes the caller does not take wait in the receive ring. A send that meets a connection reset by
// the peer connects again to the stored endpoint and sends once more; a read that finds the stream ended
// or reset connects again at once and reports the break, since bytes in flight were lost with it.
#pragma once

#include "devices/links/SocketLink.h"

#include <Poco/Net/StreamSocket.h>

namespace TCPIP {

class CTCPIP : public ICOMM::CSocketLink {
public:
    // Connects at once; a failed connect raises its exception.
    CTCPIP(const std::string& remoteHost, uint16_t remotePort, CClock& clock = CClock::System());
    ~CTCPIP() override;

    // The trolley network's default: the card's address, port 6666.
    void Open() override;
    void Open(const std::string& remoteHost, uint16_t remotePort);
    void WriteData(const void* bytes, uint32_t n) override;

    static const char* const kDefaultRemoteHost;
    static constexpr uint16_t kDefaultRemotePort = 6666;

protected:
    Poco::Net::Socket* Socket() override { return m_socket.get(); }
    void DropSocket() override { m_socket.reset(); }
    uint32_t ReceiveOnce(uint8_t* buffer, uint32_t maxBytes) override;
    bool MayReceive(uint32_t available, uint32_t freeBytes) const override;
    void OnReadableWithoutBytes() override;
    [[noreturn]] void RaiseFailure(const std::string& message, const Poco::Exception* nested) const override;
    [[noreturn]] void RaiseTimeout(const std::string& message, const Poco::Exception& nested) const override;
    [[noreturn]] void RaiseInvalidArgument(const std::string& message, const Poco::Exception& nested) const override;

private:
    // Connects to the stored endpoint; the receive ring is left as it is.
    void Connect();
    void SendAll(const void* bytes, uint32_t n);

    std::unique_ptr<Poco::Net::StreamSocket> m_socket;
    std::string m_remoteHost;
    uint16_t m_remotePort = 0;
};

}  // namespace TCPIP
