// A camera on 127.0.0.1 that speaks the control protocol: it answers the request-control handshake, the
// channel set-ups and the stream configuration by itself, answers every other request from a reply table
// the test fills, rebuilds segmented requests, and can send error messages to the camera's error channel.
// It numbers its replies as a camera chooses to: with the request's transaction number, with 0, or with a
// counter of its own; it can hold a reply back and send it late, send a reply once more, late, while a later
// request waits (as a camera does whose first answer the network delayed), or send a stray reply right before an
// answer. All its ports are chosen by the system.
#pragma once

#include <opix/StringUtils.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class FakeCamera {
public:
    struct Request {
        uint32_t sequence;
        uint32_t id;
        uint32_t transaction;
        std::string body;
    };
    struct Reply {
        uint32_t id;
        std::string body;
    };
    // The transaction number a reply carries.
    enum class Numbering { EchoRequest, Zero, OwnCounter };

    static int boundSocket() { return boundSocket("127.0.0.1", 0); }
    // A socket bound to a loopback address and port (0: the system chooses); -1 when that fails.
    static int boundSocket(const std::string& host, uint16_t port)
    {
        int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        address.sin_port = htons(port);
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(socket);
            return -1;
        }
        return socket;
    }

    static uint16_t portOf(int socket)
    {
        sockaddr_in address{};
        socklen_t size = sizeof(address);
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.sin_port);
    }

    static std::string words(std::initializer_list<uint32_t> values)
    {
        std::string bytes;
        for (uint32_t value : values)
            bytes += opix::u32ToString(value);
        return bytes;
    }

    static Reply ack(uint32_t requestId, uint32_t status) { return Reply{0x20001, words({requestId, status})}; }

    FakeCamera()
        : m_handshake(boundSocket()), m_control(boundSocket()), m_error(boundSocket()), m_stream(boundSocket()),
          m_running(true)
    {
        m_thread = std::thread([this] { serve(); });
    }
    // A camera at a loopback address of its own, taking the request for control on the protocol's port
    // (5840) as a real camera does, so that a program configured with that address reaches it.
    FakeCamera(const std::string& host, uint16_t handshakePort)
        : m_handshake(boundSocket(host, handshakePort)), m_control(boundSocket(host, 0)), m_error(boundSocket(host, 0)),
          m_stream(boundSocket(host, 0)), m_running(true)
    {
        m_thread = std::thread([this] { serve(); });
    }
    bool IsReachable() const { return m_handshake >= 0 && m_control >= 0 && m_error >= 0 && m_stream >= 0; }

    ~FakeCamera()
    {
        m_running = false;
        m_thread.join();
        for (int socket : {m_handshake, m_control, m_error, m_stream})
            if (socket >= 0)
                ::close(socket);
    }

    uint16_t handshakePort() const { return portOf(m_handshake); }
    uint16_t controlPort() const { return portOf(m_control); }
    uint16_t streamPort() const { return portOf(m_stream); }

    // handshake status: 0 grants control; a negative value sends no reply at all.
    void setHandshakeStatus(int status)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_handshakeStatus = status;
    }
    void setReply(uint32_t requestId, const Reply& reply)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_replies[requestId] = reply;
    }
    void setReplyNumbering(Numbering numbering)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_numbering = numbering;
    }
    // The answer to the next request with this id is held back: it goes out late, just before the answer to
    // the request after it (while that one waits), or when sendHeldReplies is called.
    void holdNextReply(uint32_t requestId)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_holdNext = requestId;
        m_holding = true;
    }
    // The answer to the next request with this id goes out at once, and once more just before the answer to
    // the next request with the id `lateBefore`, while that one waits.
    void repeatNextReplyLate(uint32_t requestId, uint32_t lateBefore)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_repeatId = requestId;
        m_repeatBefore = lateBefore;
        m_repeatArmed = true;
    }
    // The answer to the next request with this id goes out right after a stray reply, numbered alike, that the
    // request does not await: a request that drops it and waits on gets its answer.
    void precedeNextReply(uint32_t requestId, const Reply& stray)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_strayBefore = requestId;
        m_stray = stray;
        m_strayArmed = true;
    }
    // How many replies went out once more, late.
    size_t repeatedReplies() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_repeatedReplies;
    }
    // The number of replies sent.
    size_t sendHeldReplies()
    {
        std::vector<std::pair<std::string, sockaddr_in>> held;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            held.swap(m_held);
        }
        for (const auto& reply : held)
            ::sendto(m_control, reply.first.data(), reply.first.size(), 0,
                     reinterpret_cast<const sockaddr*>(&reply.second), sizeof(reply.second));
        return held.size();
    }
    void setSilent(uint32_t requestId)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_replies.erase(requestId);
        m_silent[requestId] = true;
    }
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }
    std::string handshakeDatagram() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_handshakeDatagram;
    }
    // The port the handshake datagram named and the port the control requests really came from.
    uint16_t controlSenderPort() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_controlSenderPort;
    }
    std::vector<std::string> controlDatagrams() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_controlDatagrams;
    }

    // An error message of the camera to the library's error channel.
    void sendError(uint32_t code, const std::string& text, uint32_t line, uint32_t kind)
    {
        std::string message = words({0x1000, 0, 0, code});
        std::string field = text;
        field.resize(80, '\0');
        message += field + std::string(60, '\0') + words({line, kind});
        sockaddr_in target = loopback(errorChannelPort());
        ::sendto(m_error, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    }

    // A scan-stream datagram from the camera's streaming socket (the data port it reports) to a grabber.
    void sendStream(uint16_t grabberPort, const std::string& datagram)
    {
        sockaddr_in target = loopback(grabberPort);
        ::sendto(m_stream, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    }

    // A scan-stream datagram to where the streaming channel's set-up asked the camera to send the stream;
    // false before that set-up.
    bool sendToGrabber(const std::string& datagram)
    {
        sockaddr_in target{};
        {
            std::lock_guard<std::mutex> guard(m_lock);
            target = m_streamTarget;
        }
        if (target.sin_port == 0)
            return false;
        ::sendto(m_stream, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
        return true;
    }
    bool streamChannelSetUp() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_streamTarget.sin_port != 0;
    }

    uint16_t errorChannelPort() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_errorChannelPort;
    }

private:
    static constexpr int kLateReplyLeadMs = 20;

    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    static std::string u16Net(uint16_t value)
    {
        std::string bytes(2, '\0');
        bytes[0] = static_cast<char>(value >> 8);
        bytes[1] = static_cast<char>(value & 0xFF);
        return bytes;
    }

    void serve()
    {
        std::vector<char> buffer(70000);
        while (m_running) {
            pollfd sockets[2] = {{m_handshake, POLLIN, 0}, {m_control, POLLIN, 0}};
            if (::poll(sockets, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(sockets[i].revents & POLLIN))
                    continue;
                sockaddr_in sender{};
                socklen_t size = sizeof(sender);
                ssize_t received = ::recvfrom(sockets[i].fd, buffer.data(), buffer.size(), 0,
                                              reinterpret_cast<sockaddr*>(&sender), &size);
                if (received <= 0)
                    continue;
                std::string datagram(buffer.data(), static_cast<size_t>(received));
                if (i == 0)
                    answerHandshake(datagram, sender);
                else
                    onControl(datagram, sender);
            }
        }
    }

    void answerHandshake(const std::string& datagram, const sockaddr_in& sender)
    {
        int status;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_handshakeDatagram = datagram;
            status = m_handshakeStatus;
        }
        if (status < 0)
            return;
        std::string reply = words({0x100, 1, 28, 0x2000E, 0, static_cast<uint32_t>(status)}) + u16Net(controlPort()) +
                            std::string(2, '\0');
        ::sendto(m_handshake, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&sender),
                 sizeof(sender));
    }

    void onControl(const std::string& datagram, const sockaddr_in& sender)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_controlSenderPort = ntohs(sender.sin_port);
            m_controlDatagrams.push_back(datagram);
        }
        const uint32_t channel = opix::stringToU32(datagram);
        if (channel == 0x10000) {
            const uint32_t index = opix::stringToU32(datagram.substr(12, 4));
            const uint32_t length = opix::stringToU32(datagram.substr(16, 4));
            if ((index & 0x7FFFFFFF) == 0)
                m_assembled.clear();
            m_assembled += datagram.substr(20, length - 20);
            if (index & 0x80000000u)
                onRequest(m_assembled, sender);
            return;
        }
        onRequest(datagram, sender);
    }

    void onRequest(const std::string& message, const sockaddr_in& sender)
    {
        const uint32_t length = opix::stringToU32(message.substr(8, 4));
        Request request{opix::stringToU32(message.substr(4, 4)), opix::stringToU32(message.substr(12, 4)),
                        opix::stringToU32(message.substr(16, 4)), message.substr(20, length - 20)};
        Reply reply{0, ""};
        bool answer = true;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
            auto scripted = m_replies.find(request.id);
            if (m_silent.count(request.id) != 0) {
                answer = false;
            } else if (scripted != m_replies.end()) {
                reply = scripted->second;
            } else if (request.id == 0xD) {
                const uint32_t kind = opix::stringToU32(request.body);
                if (kind == 0x100)
                    m_errorChannelPort = static_cast<uint16_t>((static_cast<uint8_t>(request.body[12]) << 8) |
                                                               static_cast<uint8_t>(request.body[13]));
                if (kind == 0x10000 && request.body.size() >= 14) {
                    // The PC's address and data port, both in network order.
                    m_streamTarget.sin_family = AF_INET;
                    std::memcpy(&m_streamTarget.sin_addr, request.body.data() + 8, 4);
                    std::memcpy(&m_streamTarget.sin_port, request.body.data() + 12, 2);
                }
                reply = Reply{0x2000E, words({0}) + u16Net(kind == 0x100 ? portOf(m_error) : streamPort()) +
                                           std::string(2, '\0')};
            } else if (request.id == 0x14) {
                reply = ack(0x14, 0);
            } else {
                answer = false;
            }
        }
        if (sendHeldReplies() + sendRepeatedReply(request.id) > 0) {
            // The late reply is not overtaken by the answer: the waiting request sees it on its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(kLateReplyLeadMs));
        }
        if (!answer)
            return;
        const uint32_t transaction = replyTransaction(request);
        std::string datagram = replyDatagram(request.sequence, reply, transaction);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_strayArmed && m_strayBefore == request.id) {
                m_strayArmed = false;
                const std::string stray = replyDatagram(request.sequence, m_stray, transaction);
                ::sendto(m_control, stray.data(), stray.size(), 0, reinterpret_cast<const sockaddr*>(&sender),
                         sizeof(sender));
            }
            if (m_repeatArmed && m_repeatId == request.id) {
                m_repeatArmed = false;
                m_repeated.emplace_back(datagram, sender);
            }
            if (m_holding && m_holdNext == request.id) {
                m_holding = false;
                m_held.emplace_back(datagram, sender);
                return;
            }
        }
        ::sendto(m_control, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&sender),
                 sizeof(sender));
    }

    static std::string replyDatagram(uint32_t sequence, const Reply& reply, uint32_t transaction)
    {
        return words({0x100, sequence, static_cast<uint32_t>(reply.body.size() + 20), reply.id, transaction}) +
               reply.body;
    }

    // Sends the reply kept for repeating when the request now answered is the one it is to precede.
    size_t sendRepeatedReply(uint32_t requestId)
    {
        std::vector<std::pair<std::string, sockaddr_in>> late;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_repeated.empty() || requestId != m_repeatBefore)
                return 0;
            late.swap(m_repeated);
            m_repeatedReplies += late.size();
        }
        for (const auto& reply : late)
            ::sendto(m_control, reply.first.data(), reply.first.size(), 0,
                     reinterpret_cast<const sockaddr*>(&reply.second), sizeof(reply.second));
        return late.size();
    }

    uint32_t replyTransaction(const Request& request)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        switch (m_numbering) {
        case Numbering::Zero: return 0;
        case Numbering::OwnCounter: return ++m_ownCounter;
        default: return request.transaction;
        }
    }

    int m_handshake;
    int m_control;
    int m_error;
    int m_stream;
    std::atomic<bool> m_running;
    std::thread m_thread;
    mutable std::mutex m_lock;
    int m_handshakeStatus = 0;
    std::map<uint32_t, Reply> m_replies;
    std::map<uint32_t, bool> m_silent;
    std::vector<Request> m_requests;
    std::string m_handshakeDatagram;
    std::vector<std::string> m_controlDatagrams;
    uint16_t m_controlSenderPort = 0;
    uint16_t m_errorChannelPort = 0;
    sockaddr_in m_streamTarget{};
    std::string m_assembled;
    Numbering m_numbering = Numbering::EchoRequest;
    // Counts from 1000, so that it never meets the library's numbers of a short test.
    uint32_t m_ownCounter = 1000;
    bool m_holding = false;
    uint32_t m_holdNext = 0;
    std::vector<std::pair<std::string, sockaddr_in>> m_held;
    bool m_repeatArmed = false;
    uint32_t m_repeatId = 0;
    uint32_t m_repeatBefore = 0;
    std::vector<std::pair<std::string, sockaddr_in>> m_repeated;
    size_t m_repeatedReplies = 0;
    bool m_strayArmed = false;
    uint32_t m_strayBefore = 0;
    Reply m_stray{0, ""};
};
