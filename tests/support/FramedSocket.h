// Whole GUI frames over a Poco TCP socket, for the programs that play the GUI (tests, the core benchmark):
// sending until every byte is out, and receiving until the reader has cut out one frame. Socket errors and
// receive timeouts come through as Poco exceptions.
#pragma once

#include "messages/MessageFrameReader.h"

#include <Poco/Net/StreamSocket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace framedsocket {

inline void SendAll(Poco::Net::StreamSocket& socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
        sent += static_cast<std::size_t>(socket.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent)));
}

// The next frame; false when the peer closed the connection first or announced an oversized frame.
inline bool ReceiveFrame(Poco::Net::StreamSocket& socket, CMessageFrameReader& reader, std::uint16_t& code,
                         std::string& payload)
{
    for (;;) {
        CMessageFrameReader::S_Frame next;
        const CMessageFrameReader::EResult result = reader.Next(next);
        if (result == CMessageFrameReader::EResult::Frame) {
            code = next.code;
            payload.assign(next.payload, next.payloadBytes);
            return true;
        }
        if (result == CMessageFrameReader::EResult::Oversized)
            return false;
        char* target = reader.WritePointer();
        const int count = socket.receiveBytes(target, static_cast<int>(reader.WritableBytes()));
        if (count <= 0)
            return false;
        reader.Commit(static_cast<std::size_t>(count));
    }
}

}  // namespace framedsocket
