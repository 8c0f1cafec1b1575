/*
 * Moves datagrams between one UDP socket and a listener. The socket is opened on construction;
 * setAddress, open and startReader then follow in that order, since open connects to the stored
 * address and creates the log whose raw pointer startReader gives to the thread. readWaiting hands
 * incoming datagrams to the listener and holds m_readLock from the receive to the end of onData.
 * stopReader ends the thread before the socket is closed.
 */
#include "ComEthernet.h"

#include "EthernetReadThread.h"
#include "IComListener.h"
#include "IUDPConnection.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace opix {

namespace {
const int kSendBufferBytes = 65536;
const int kReceiveBufferBytes = 102400;
const int kStartPauseMs = 10;
const int32_t kOpenFailed = -2;
const int32_t kWriteFailed = -3;
const int32_t kReaderExists = -5;
const int32_t kReadFailed = -6;

std::string openFailureText(int error)
{
    return "Couldn't open UDP connection. WinSock2 Errorcode: " + std::to_string(error);
}
} // namespace

ComEthernet::ComEthernet(IUDPConnection* connection)
    : m_address("127.0.0.1"), m_port(5004), m_localPort(0), m_localAddress(0), m_timeoutMs(500),
      m_connection(connection), m_listener(nullptr), m_cancelled(false)
{
    if (m_connection->open("", 0, "", 0, kSendBufferBytes, kReceiveBufferBytes) == 0) {
        m_localPort = m_connection->getLocalPort();
    } else {
        // The channel has no source of its own before open: the report goes under a source named for it.
        std::unique_ptr<LogSource> log(ApiLog::instance()->createSource("ComEthernet"));
        log->log(kOpenFailed, openFailureText(m_connection->getLastError()), ApiLog::SevError);
    }
}

ComEthernet::~ComEthernet()
{
    stopReader();
    m_connection->close();
}

int ComEthernet::setAddress(const std::string& address, int32_t port, int32_t timeoutMs)
{
    m_address = address;
    m_port = port;
    m_timeoutMs = timeoutMs;
    return 0;
}

int ComEthernet::open()
{
    m_log.reset(ApiLog::instance()->createSource(m_address));
    if (m_connection->connect(m_address.c_str(), m_port) != 0) {
        m_log->log(kOpenFailed, openFailureText(m_connection->getLastError()), ApiLog::SevError);
        return kOpenFailed;
    }
    m_localAddress = ntohl(m_connection->getLocalAddress()->sin_addr.s_addr);
    return 0;
}

int ComEthernet::write(const char* data, int32_t length)
{
    // A negative length has to stop here, because the cast to size_t below would turn it into a
    // huge size.
    if (length < 0)
        return kWriteFailed;
    // The camera reads whole 32-bit words.
    std::vector<char> padded((static_cast<size_t>(length) + 3) / 4 * 4, '\0');
    if (length > 0)
        std::memcpy(padded.data(), data, static_cast<size_t>(length));
    // The padded size goes out: 5 bytes become (5 + 3) / 4 * 4 = 8, while 8 stay 8.
    int sent = m_connection->send(padded.data(), static_cast<int>(padded.size()));
    if (sent < 0)
        return kWriteFailed;
    // The caller gets back its own length, not the padded one: 5 bytes sent as 8 count as 5.
    return sent == 0 ? 0 : length;
}

int ComEthernet::read(char* buffer, int32_t length) { return readWithin(buffer, length, kReadWaitMs); }

int ComEthernet::readWithin(char* buffer, int32_t length, uint32_t waitMs)
{
    int received = m_connection->read(buffer, length, waitMs);
    if (received < 0) {
        // There is no log before the first open, but a read is possible by then because the
        // constructor opens the socket.
        if (m_log != nullptr)
            m_log->log(m_connection->getLastError(), "UDP connection read error.", ApiLog::SevMessage);
        return kReadFailed;
    }
    return received;
}

int ComEthernet::waitForData(uint32_t timeoutMs)
{
    int ready = m_connection->waitForData(timeoutMs);
    if (ready < 0) {
        if (m_log != nullptr)
            m_log->log(m_connection->getLastError(), "UDP connection read error.", ApiLog::SevMessage);
        return kReadFailed;
    }
    return ready;
}

int ComEthernet::readWaiting()
{
    // std::mutex is not recursive and stays locked while onData runs, so the listener must not
    // call readWaiting, lockedRead or stopReader of this channel from there.
    std::lock_guard<std::mutex> guard(m_readLock);
    if (m_listener == nullptr)
        return 0;
    if (m_readBuffer.empty())
        m_readBuffer.resize(EthernetReadThread::kReceiveBufferBytes);
    int handled = 0;
    while (handled < kMaxDatagramsPerReadWaiting) {
        // With a wait of 0 ms the loop takes only what is already queued and ends at the first
        // receive that brings nothing.
        const int received = readWithin(m_readBuffer.data(), static_cast<int32_t>(m_readBuffer.size()), 0);
        // An error wins over the count: if the receive after 3 handled datagrams fails, the result
        // is -6, not 3.
        if (received <= 0)
            return received < 0 ? received : handled;
        m_listener->onData(std::string(m_readBuffer.data(), static_cast<size_t>(received)));
        ++handled;
    }
    return handled;
}

int ComEthernet::lockedRead(char* buffer, int32_t length)
{
    std::lock_guard<std::mutex> guard(m_readLock);
    return read(buffer, length);
}

int ComEthernet::cancel()
{
    m_cancelled = true;
    return 0;
}

int ComEthernet::close()
{
    stopReader();
    m_connection->close();
    return 0;
}

int ComEthernet::startReader(IComListener* listener)
{
    if (m_reader)
        return kReaderExists;
    {
        // The listener is set before the thread starts, so that the first datagram already finds
        // it.
        std::lock_guard<std::mutex> guard(m_readLock);
        m_listener = listener;
    }
    m_reader.reset(new EthernetReadThread(this, m_log.get()));
    m_reader->setRunning(true);
    m_reader->start(WorkerThread::InheritPriority);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStartPauseMs));
    return 0;
}

// Asks the thread to stop and waits, asks once more, then ends it by force. For a thread that
// never ends, the waits add up to 4 x 2500 ms = 10 seconds. Without a reader it returns at once,
// so close followed by the destructor is fine.
int ComEthernet::stopReader()
{
    if (!m_reader)
        return 0;
    if (m_reader->isRunning()) {
        m_reader->setRunning(false);
        if (!m_reader->wait(static_cast<int>(kStopWaitMs))) {
            if (m_log != nullptr)
                m_log->log(0, "cancel read failed, trying again.", ApiLog::SevError);
            m_reader->setRunning(false);
            if (!m_reader->wait(static_cast<int>(kStopWaitMs))) {
                if (m_log != nullptr)
                    m_log->log(0, "cancel read failed, terminating hard.", ApiLog::SevError);
                m_reader->terminate();
                m_reader->wait(static_cast<int>(kStopWaitMs));
            }
        }
    }
    // A reader that ended by itself (socket error) is joined here before it goes.
    m_reader->wait(static_cast<int>(kStopWaitMs));
    m_reader.reset();
    // Taking the lock lets a readWaiting on another thread finish with the listener before it is
    // cleared; later calls return 0.
    std::lock_guard<std::mutex> guard(m_readLock);
    m_listener = nullptr;
    return 0;
}

int ComEthernet::lastSocketError() const { return m_connection->getLastError(); }

} // namespace opix
