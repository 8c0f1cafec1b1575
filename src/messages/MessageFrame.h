// The frame of the GUI link, the same in both directions: the payload length L (unsigned 32-bit,
// big-endian, the 6 header bytes not counted), the message code (unsigned 16-bit, big-endian), then the
// message serialised as a protocol buffer in L bytes. The limits are hard: an incoming L must stay below
// 1,000,000 before any buffer is sized from it, and an outgoing frame must fit the 20,000,000-byte send
// buffer. Pure codec: no socket is touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <google/protobuf/message_lite.h>

class CMessageFrame {
public:
    static constexpr std::size_t kHeaderBytes = 6;
    // An incoming payload length of 1,000,000 or more ends the connection.
    static constexpr std::uint32_t kMaxIncomingPayloadBytes = 999999;
    // Header and payload of one outgoing frame.
    static constexpr std::size_t kMaxOutgoingFrameBytes = 20000000;

    struct S_Header {
        std::uint32_t payloadBytes;
        std::uint16_t code;
    };

    // Writes the 6 header bytes at out.
    static void WriteHeader(char* out, std::uint16_t code, std::uint32_t payloadBytes);

    // Reads the 6 header bytes at in.
    static S_Header ReadHeader(const char* in);

    // Writes the whole frame of a message into out and returns its size in bytes. Raises
    // ZavLogicException when the message lacks a required field (the peer could not parse it) or the
    // frame exceeds the capacity or the outgoing limit; out is then left as it was.
    static std::size_t Write(std::uint16_t code, const google::protobuf::MessageLite& message, char* out,
                             std::size_t capacityBytes);

    // The whole frame of a message as a byte string, with the same checks as Write.
    static std::string Encode(std::uint16_t code, const google::protobuf::MessageLite& message);

private:
    static std::size_t CheckedFrameBytes(const char* operation, const google::protobuf::MessageLite& message,
                                         std::size_t capacityBytes);
};
