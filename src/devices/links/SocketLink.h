// What the UDP and the TCP byte links share: a socket read that never blocks (it moves what the socket
// already holds into a 4096-byte ring, every waiting datagram included, and hands the caller from there),
// waiting for input by 1 ms polls on the injectable clock, and the time-outs of the socket. Each link
// supplies its socket, its receive and send, and its own exception classes and message prefix.
#pragma once

#include "core/Clock.h"
#include "devices/links/BRXExtBuffer.h"
#include "devices/links/IComm.h"

#include <Poco/Net/Socket.h>

#include <memory>
#include <string>

namespace ICOMM {

class CSocketLink : public IComm {
public:
    static constexpr uint32_t kReceiveBufferBytes = 4096;
    static constexpr uint32_t kDefaultTimeoutMs = 5000;

    bool IsOpen() override { return m_opened; }
    void Close() override;
    void SetTimeout(uint32_t readMs, uint32_t writeMs) override;
    void GetTimeout(uint32_t& readMs, uint32_t& writeMs) override;
    bool WaitForInQue(uint32_t n, uint32_t timeoutMs) override;
    uint32_t ReadData(void* buffer, uint32_t n) override;
    uint32_t ReadDataWaiting(void* buffer, uint32_t n, uint32_t timeoutMs) override;
    uint32_t ReadInQueSize() override;
    void FlushIn() override;

protected:
    // prefix: "UDP" or "TCPIP"; className: "CUDP" or "CTCPIP".
    CSocketLink(const char* prefix, const char* className, CClock& clock);

    // The open socket, or null.
    virtual Poco::Net::Socket* Socket() = 0;
    virtual void DropSocket() = 0;
    // One receive of at most maxBytes; returns the byte count the socket reported (for UDP the whole
    // datagram's length, which may exceed maxBytes).
    virtual uint32_t ReceiveOnce(uint8_t* buffer, uint32_t maxBytes) = 0;
    // Whether a receive of 'available' bytes may be taken now with 'freeBytes' left in the ring.
    virtual bool MayReceive(uint32_t available, uint32_t freeBytes) const = 0;
    // The socket is readable but holds no byte: an empty datagram or a refused send's report (UDP), the
    // end or the reset of the stream (TCP).
    virtual void OnReadableWithoutBytes() = 0;

    [[noreturn]] virtual void RaiseFailure(const std::string& message, const Poco::Exception* nested) const = 0;
    [[noreturn]] virtual void RaiseTimeout(const std::string& message, const Poco::Exception& nested) const = 0;
    [[noreturn]] virtual void RaiseInvalidArgument(const std::string& message,
                                                   const Poco::Exception& nested) const = 0;

    // "<prefix> <what> (<class>::<operation>)."
    std::string Message(const char* what, const char* operation) const;

    // Wraps a caught POCO exception of an operation: time-outs into the timeout class when asked.
    [[noreturn]] void RaiseCaught(const Poco::Exception& caught, const std::string& message, bool timeoutClass) const;

    void MarkOpened(bool opened) { m_opened = opened; }
    void ResetRing() { m_receiveRing->Reset(); }
    CClock& Clock() { return m_clock; }

private:
    Poco::Net::Socket& OpenSocket();
    uint32_t SocketAvailable();
    void TakeWaitingInput();
    uint32_t ReadDataUnwrapped(void* buffer, uint32_t n);
    uint32_t QueueSizeUnwrapped();

    const char* m_prefix;
    const char* m_className;
    CClock& m_clock;
    bool m_opened = false;
    uint32_t m_readTimeoutMs = 0;
    uint32_t m_writeTimeoutMs = 0;
    uint8_t m_receiveBuffer[kReceiveBufferBytes];
    std::unique_ptr<BRXExtBuffer> m_receiveRing;
};

}  // namespace ICOMM
