// The byte transports of the fake measuring card: the card's end of a pseudo-terminal pair, a UDP socket
// on an address of its own with the protocol's ports, and a TCP listening socket on 127.0.0.1 with a
// system-chosen port. They only move bytes (and a connection can be broken, as a card that loses its network
// does).
#pragma once

#include "support/LoopbackPort.h"
#include "support/PseudoTerminal.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <vector>

class IFakeCardPort {
public:
    virtual ~IFakeCardPort() = default;
    // What arrived from the driver since the last call (nothing when nothing came).
    virtual std::vector<uint8_t> Receive() = 0;
    // Sends bytes to the driver; for UDP one call is one datagram.
    virtual void Send(const std::vector<uint8_t>& bytes) = 0;
    // The link to the driver breaks: reset or ended. Only a connection can break.
    virtual void Break(bool /*reset*/) {}
};

class CFakePtyPort : public IFakeCardPort {
public:
    // A port for a driver in the test's own thread: each send waits until the bytes have crossed.
    explicit CFakePtyPort(int comNumber) { m_pty.ExportAs(comNumber); }
    // A port for a program of its own that reads while the card writes (only "COMn" must name the slave):
    // sends go out without waiting for the reader.
    struct ForAnotherProgram {};
    explicit CFakePtyPort(ForAnotherProgram) : m_waitForArrival(false) {}

    const std::string& SlavePath() const { return m_pty.SlavePath(); }
    std::vector<uint8_t> Receive() override { return m_pty.Read(1); }
    void Send(const std::vector<uint8_t>& bytes) override
    {
        if (m_waitForArrival) {
            m_pty.Write(bytes);
            return;
        }
        // Bytes that nobody takes for a while are lost, as on a serial line without a listener: a card
        // never waits for its reader for ever.
        if (!m_pty.WriteWithoutWaiting(bytes.data(), bytes.size(), kGiveUpMs))
            throw std::runtime_error("CFakePtyPort - write failed");
    }

private:
    static constexpr int kGiveUpMs = 1000;

    CPseudoTerminal m_pty;
    bool m_waitForArrival = true;
};

class CFakeUdpPort : public IFakeCardPort {
public:
    // The card's port and the port it sends to, as the card's protocol fixes them. The driver binds its port
    // itself, so both sit on an address of this card's own, where no other process can take them.
    static constexpr uint16_t kCardPort = 6666;
    static constexpr uint16_t kDriverPort = 4023;

    CFakeUdpPort() : m_socket(Poco::Net::SocketAddress(OwnLoopbackHost(), kCardPort), false, false) {}
    std::string Host() const { return m_socket.address().host().toString(); }
    uint16_t CardPort() const { return m_socket.address().port(); }
    uint16_t DriverPort() const { return kDriverPort; }

    std::vector<uint8_t> Receive() override
    {
        std::vector<uint8_t> bytes;
        uint8_t buffer[4096];
        while (m_socket.available() > 0) {
            Poco::Net::SocketAddress sender;
            const int n = m_socket.receiveFrom(buffer, sizeof(buffer), sender);
            if (n > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
    void Send(const std::vector<uint8_t>& bytes) override
    {
        m_socket.sendTo(bytes.data(), static_cast<int>(bytes.size()),
                        Poco::Net::SocketAddress(m_socket.address().host(), kDriverPort));
    }

private:
    Poco::Net::DatagramSocket m_socket;
};

class CFakeTcpPort : public IFakeCardPort {
public:
    CFakeTcpPort() : m_server(Poco::Net::SocketAddress(LoopbackHost(), 0)) {}
    std::string Host() const { return LoopbackHost(); }
    uint16_t CardPort() const { return m_server.address().port(); }
    int Connections() const { return m_connections; }

    std::vector<uint8_t> Receive() override
    {
        // A driver that connects (again) waits in the backlog until the card takes it.
        if (m_server.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
            m_connection.reset(new Poco::Net::StreamSocket(m_server.acceptConnection()));
            m_connection->setNoDelay(true);
            ++m_connections;
            m_acceptedUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
        }
        std::vector<uint8_t> bytes;
        if (!m_connection)
            return bytes;
        uint8_t buffer[4096];
        try {
            while (m_connection->available() > 0) {
                const int n = m_connection->receiveBytes(buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                bytes.insert(bytes.end(), buffer, buffer + n);
            }
        } catch (const Poco::Exception&) {
            m_connection.reset();  // the driver went away; it may connect again
        }
        return bytes;
    }
    void Send(const std::vector<uint8_t>& bytes) override
    {
        try {
            if (m_connection)
                m_connection->sendBytes(bytes.data(), static_cast<int>(bytes.size()), MSG_NOSIGNAL);
        } catch (const Poco::Exception&) {
            m_connection.reset();
        }
    }
    void Break(bool reset) override
    {
        if (reset) {
            Drop();
        } else if (m_connection) {
            m_connection->shutdown();  // an orderly end: the driver reads the end of the stream
            m_connection->close();
            m_connection.reset();
        }
    }
    // When each connection was taken (steady-clock microseconds).
    const std::vector<int64_t>& AcceptedUs() const { return m_acceptedUs; }
    // Drops the connection with a reset, as a card that loses its network does.
    void Drop()
    {
        if (!m_connection)
            return;
        m_connection->setLinger(true, 0);
        m_connection->close();
        m_connection.reset();
    }

private:
    Poco::Net::ServerSocket m_server;
    std::unique_ptr<Poco::Net::StreamSocket> m_connection;
    int m_connections = 0;
    std::vector<int64_t> m_acceptedUs;
};
