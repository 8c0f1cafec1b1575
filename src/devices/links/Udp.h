// The UDP byte link: a datagram socket bound to a local address and connected to the peer's, so that
// sends go to the peer and only its datagrams are received. Every datagram that has arrived waits whole
// in the receive ring until the caller takes its bytes.
#pragma once

#include "devices/links/SocketLink.h"

#include <Poco/Net/DatagramSocket.h>

namespace UDP {

class CUDP : public ICOMM::CSocketLink {
public:
    // Opens at once; a failed open raises its exception.
    CUDP(const std::string& localHost, uint16_t localPort, const std::string& remoteHost, uint16_t remotePort,
         CClock& clock = CClock::System());
    ~CUDP() override;

    // The trolley network's defaults: the PC's address, port 4023, to the card's address, port 6666.
    void Open() override;
    void Open(const std::string& localHost, uint16_t localPort, const std::string& remoteHost, uint16_t remotePort);
    void WriteData(const void* bytes, uint32_t n) override;

    static const char* const kDefaultLocalHost;
    static const char* const kDefaultRemoteHost;
    static constexpr uint16_t kDefaultLocalPort = 4023;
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
    std::unique_ptr<Poco::Net::DatagramSocket> m_socket;
};

}  // namespace UDP
