// The GUI as the tests play it: a TCP client on the loopback address that sends framed protocol-buffer
// messages and reads the core's framed replies. Reads wait at most kReceiveTimeoutS, longer than the core's own
// bounded waits on a state (20 s) so that a slow answer is told apart from none, and a missing reply
// fails the test instead of hanging it.
#pragma once

#include "messages/MessageFrame.h"
#include "messages/MessageFrameReader.h"
#include "support/FramedSocket.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>

#include <google/protobuf/message.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace guitest {

struct ReceivedFrame {
    int code = -1;
    std::string payload;
};

class FakeGuiClient {
public:
    static constexpr int kReceiveTimeoutS = 30;
    static constexpr int kFinishPollMs = 100;

    explicit FakeGuiClient(const Poco::Net::SocketAddress& server) : m_socket(server)
    {
        WaitAtMost(kReceiveTimeoutS);
    }

    // A request whose answer takes the core seconds of work (megabytes of replies under a sanitizer) waits
    // longer on a busy machine: the connection's thread yields the processors to every other of normal priority.
    void WaitAtMost(int seconds) { m_socket.setReceiveTimeout(Poco::Timespan(seconds, 0)); }

    void SendRaw(const std::string& bytes) { framedsocket::SendAll(m_socket, bytes); }
    void Send(int code, const google::protobuf::MessageLite& message)
    {
        SendRaw(CMessageFrame::Encode(static_cast<std::uint16_t>(code), message));
    }
    static std::string Header(std::uint32_t payloadBytes, std::uint16_t code)
    {
        char header[CMessageFrame::kHeaderBytes];
        CMessageFrame::WriteHeader(header, code, payloadBytes);
        return std::string(header, sizeof header);
    }

    // The next frame; false when the core closed the connection first.
    bool Receive(ReceivedFrame& frame)
    {
        std::uint16_t code = 0;
        if (!framedsocket::ReceiveFrame(m_socket, m_reader, code, frame.payload))
            return false;
        frame.code = code;
        return true;
    }

    // The next frame, which must carry the code; parsed into a message of type T.
    template <typename T>
    T Expect(int code)
    {
        ReceivedFrame frame;
        T message;
        EXPECT_TRUE(Receive(frame)) << "no reply, expected code " << code;
        EXPECT_EQ(code, frame.code);
        EXPECT_TRUE(message.ParseFromString(frame.payload)) << "reply of code " << frame.code << " does not parse";
        return message;
    }

    // Sends a request and returns its reply.
    template <typename T>
    T Ask(int code, const google::protobuf::MessageLite& request, int answerCode)
    {
        Send(code, request);
        return Expect<T>(answerCode);
    }

    // True when the core closes the connection without sending anything more.
    bool ClosedByCore()
    {
        ReceivedFrame frame;
        try {
            return !Receive(frame);
        } catch (const Poco::Net::ConnectionResetException&) {
            return true;
        }
    }

    // True when a frame arrives within the time; used only where no frame is the expected outcome.
    bool FrameArrivesWithin(int milliseconds)
    {
        if (m_reader.BufferedBytes() > 0)
            return true;
        return m_socket.poll(Poco::Timespan(0, milliseconds * 1000), Poco::Net::Socket::SELECT_READ);
    }

    // Ends the sending side and reads away the replies until the core has served every frame sent and ended
    // the connection: the core goes on with the frames it has received after the GUI stopped listening.
    // Returns the number of replies read, or -1 when the core has not ended the connection within the time.
    int FinishSending(int timeoutMs)
    {
        m_socket.shutdownSend();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int replies = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!FrameArrivesWithin(kFinishPollMs))
                continue;
            ReceivedFrame frame;
            try {
                if (!Receive(frame))
                    return replies;
            } catch (const Poco::Net::ConnectionResetException&) {
                return replies;
            }
            ++replies;
        }
        return -1;
    }

    void Close() { m_socket.close(); }

private:
    Poco::Net::StreamSocket m_socket;
    // A GUI takes every reply the core may send.
    CMessageFrameReader m_reader{CMessageFrameReader::kMaxReplyPayloadBytes};
};

}  // namespace guitest
