/*
 * Builds and reads frames: a header with the payload length in four bytes and the code in two,
 * high byte first, followed by the serialized message. Write fills the caller's buffer and Encode
 * returns a string, but both call CheckedFrameBytes first, which throws before any byte is written
 * and leaves the sizes cached that the serialization then uses.
 */
#include "messages/MessageFrame.h"

#include <algorithm>

#include <Poco/Format.h>

#include "core/ZavException.h"

void CMessageFrame::WriteHeader(char* out, std::uint16_t code, std::uint32_t payloadBytes)
{
    // A payload of 300 bytes (0x12C) gives 00 00 01 2C. The length leaves out the header.
    out[0] = static_cast<char>((payloadBytes >> 24) & 0xFF);
    out[1] = static_cast<char>((payloadBytes >> 16) & 0xFF);
    out[2] = static_cast<char>((payloadBytes >> 8) & 0xFF);
    out[3] = static_cast<char>(payloadBytes & 0xFF);
    out[4] = static_cast<char>((code >> 8) & 0xFF);
    out[5] = static_cast<char>(code & 0xFF);
}

CMessageFrame::S_Header CMessageFrame::ReadHeader(const char* in)
{
    // Plain char may be signed: without the unsigned step a byte 0xFF would widen to 0xFFFFFFFF
    // and overwrite the higher bytes in the OR.
    const auto byte = [in](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])); };
    S_Header header;
    header.payloadBytes = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    header.code = static_cast<std::uint16_t>((byte(4) << 8) | byte(5));
    return header;
}

std::size_t CMessageFrame::CheckedFrameBytes(const char* operation, const google::protobuf::MessageLite& message,
                                             std::size_t capacityBytes)
{
    // Serializing from cached sizes does not check required fields, so it is done here.
    if (!message.IsInitialized()) {
        throw ZavLogicException(Poco::format("MessageFrame - %s - %s lacks required fields: %s", std::string(operation),
                                             message.GetTypeName(), message.InitializationErrorString()));
    }
    const std::size_t frameBytes = kHeaderBytes + message.ByteSizeLong();
    const std::size_t limitBytes = std::min(capacityBytes, kMaxOutgoingFrameBytes);
    // A frame of exactly the limit passes.
    if (frameBytes > limitBytes) {
        throw ZavLogicException(
            Poco::format("MessageFrame - %s - frame of %z bytes for %s exceeds the limit of %z bytes",
                         std::string(operation), frameBytes, message.GetTypeName(), limitBytes));
    }
    return frameBytes;
}

std::size_t CMessageFrame::Write(std::uint16_t code, const google::protobuf::MessageLite& message, char* out,
                                 std::size_t capacityBytes)
{
    const std::size_t frameBytes = CheckedFrameBytes("Write", message, capacityBytes);
    const std::size_t payloadBytes = frameBytes - kHeaderBytes;
    WriteHeader(out, code, static_cast<std::uint32_t>(payloadBytes));
    // Relies on the sizes that ByteSizeLong cached during the check, so the message must not
    // change in between.
    message.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(out + kHeaderBytes));
    return frameBytes;
}

std::string CMessageFrame::Encode(std::uint16_t code, const google::protobuf::MessageLite& message)
{
    const std::size_t frameBytes = CheckedFrameBytes("Encode", message, kMaxOutgoingFrameBytes);
    std::string frame(frameBytes, '\0');
    WriteHeader(&frame[0], code, static_cast<std::uint32_t>(frameBytes - kHeaderBytes));
    message.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(&frame[kHeaderBytes]));
    return frame;
}
