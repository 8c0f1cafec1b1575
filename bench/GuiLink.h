// One TCP connection to the core's GUI server, framed as the core frames it (CMessageFrame).
#pragma once

#include "messages/MessageFrameReader.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <string>

class GuiLink {
public:
    // Connects, retrying until the time limit: the core listens a moment after it starts. False when the core
    // never listened.
    bool Connect(const Poco::Net::SocketAddress& server, double seconds);
    // Sends one message and reads the answer's code and payload; false when the link broke or the answer
    // took more than half a minute.
    bool Exchange(std::uint16_t code, const google::protobuf::MessageLite& message, std::uint16_t& answerCode,
                  std::string& answer);

private:
    Poco::Net::StreamSocket m_socket;
    // The core's replies go up to its send buffer's size.
    CMessageFrameReader m_reader{CMessageFrameReader::kMaxReplyPayloadBytes};
};
