// The byte transports of the fake measuring card: the card's end of a pseudo-terminal pair, a UDP socket
// and a TCP listening socket, all on 127.0.0.1 with system-chosen ports. They only move bytes.
#pragma once

#include "support/LoopbackPort.h"
#include "support/PseudoTerminal.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <cstdint>
#include <memory>
#include <vector>

class IFakeCardPort {
public:
    virtual ~IFakeCardPort() = default;
    // What arrived from the driver since the last call (nothing when nothing came).
    virtual std::vector<uint8_t> Receive() = 0;
    // Sends bytes to the driver; for UDP one call is one datagram.
    virtual void Send(const std::vector<uint8_t>& bytes) = 0;
};

class CFakePtyPort : public IFakeCardPort {
public:
    explicit CFakePtyPort(int comNumber) { m_pty.ExportAs(comNumber); }
    std::vector<uint8_t> Receive() override { return m_pty.Read(1); }
    void Send(const std::vector<uint8_t>& bytes) override { m_pty.Write(bytes); }

private:
    CPseudoTerminal m_pty;
};

class CFakeUdpPort : public IFakeCardPort {
public:
    CFakeUdpPort()
        : m_socket(Poco::Net::SocketAddress(LoopbackHost(), 0), false, false), m_driverPort(FreeUdpPort())
    {
    }
    uint16_t CardPort() const { return m_socket.address().port(); }
    uint16_t DriverPort() const { return m_driverPort; }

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
                        Poco::Net::SocketAddress(LoopbackHost(), m_driverPort));
    }

private:
    Poco::Net::DatagramSocket m_socket;
    uint16_t m_driverPort;
};

class CFakeTcpPort : public IFakeCardPort {
public:
    CFakeTcpPort() : m_server(Poco::Net::SocketAddress(LoopbackHost(), 0)) {}
    uint16_t CardPort() const { return m_server.address().port(); }
    int Connections() const { return m_connections; }

    std::vector<uint8_t> Receive() override
    {
        // A driver that connects (again) waits in the backlog until the card takes it.
        if (m_server.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
            m_connection.reset(new Poco::Net::StreamSocket(m_server.acceptConnection()));
            m_connection->setNoDelay(true);
            ++m_connections;
        }
        std::vector<uint8_t> bytes;
        if (!m_connection)
            return bytes;
        uint8_t buffer[4096];
        while (m_connection->available() > 0) {
            const int n = m_connection->receiveBytes(buffer, sizeof(buffer));
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
    void Send(const std::vector<uint8_t>& bytes) override
    {
        if (m_connection)
            m_connection->sendBytes(bytes.data(), static_cast<int>(bytes.size()));
    }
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
};
