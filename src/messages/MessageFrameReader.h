// Cuts the frames of the GUI link out of a TCP byte stream by their length fields. A receive may hold a
// piece of a frame or several frames; the reader keeps the bytes in one buffer. The buffer starts small and
// grows to hold the frame whose header it has read, never beyond the largest allowed frame, so that a peer
// cannot make it grow further, and a link that carries small frames takes little memory (a GUI that may
// receive 20 MB replies would otherwise clear 20 MB before its first request). A header that announces a
// larger payload (for the core's reader of its GUI: 1,000,000 bytes or more) leaves the stream without a way
// to resynchronise: the reader then reports Oversized until it is reset, and the connection is to be closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "messages/MessageFrame.h"

class CMessageFrameReader {
public:
    // The most the core's reader of its GUI holds: one frame of the largest allowed payload.
    static constexpr std::size_t kCapacityBytes = CMessageFrame::kHeaderBytes + CMessageFrame::kMaxIncomingPayloadBytes;
    // What a reader holds before a larger frame comes.
    static constexpr std::size_t kInitialBytes = 64 * 1024;
    // The largest payload of a frame the core sends: what a GUI's reader must take.
    static constexpr std::uint32_t kMaxReplyPayloadBytes =
        static_cast<std::uint32_t>(CMessageFrame::kMaxOutgoingFrameBytes - CMessageFrame::kHeaderBytes);

    enum class EResult {
        NeedMore,   // no whole frame is buffered yet
        Frame,      // a frame was taken out
        Oversized,  // the next header announces a payload beyond the limit
    };

    // One frame. The payload points into the reader's buffer and stays valid until the next call of
    // WritePointer, Append or Reset.
    struct S_Frame {
        std::uint16_t code = 0;
        const char* payload = nullptr;
        std::uint32_t payloadBytes = 0;
    };

    // maxPayloadBytes: the largest payload a frame may announce. The core reads its GUI's frames with the
    // incoming limit; a GUI reads the core's replies with kMaxReplyPayloadBytes.
    explicit CMessageFrameReader(std::uint32_t maxPayloadBytes = CMessageFrame::kMaxIncomingPayloadBytes);

    // Where the next receive may write, and how many bytes: never 0 while the last Next answered
    // NeedMore. WritePointer moves the bytes of an unfinished frame to the start of the buffer first;
    // call it right before the receive.
    char* WritePointer();
    std::size_t WritableBytes() const;

    // Takes the bytes that a receive wrote at WritePointer (at most WritableBytes).
    void Commit(std::size_t bytes);

    // Copies as many bytes as fit and returns how many; the caller hands the rest after taking frames.
    std::size_t Append(const char* data, std::size_t size);

    // Takes the next whole frame out of the buffered bytes.
    EResult Next(S_Frame& frame);

    // The announced payload length that made Next answer Oversized.
    std::uint32_t OversizedPayloadBytes() const { return m_oversizedPayloadBytes; }

    // The bytes the buffer holds now, used or not.
    std::size_t CapacityBytes() const { return m_buffer.size(); }

    // Bytes received but not yet taken out as frames.
    std::size_t BufferedBytes() const { return m_end - m_begin; }

    // Forgets every buffered byte and an oversized state.
    void Reset();

private:
    void Compact();
    // The capacity the buffered bytes ask for: the whole frame whose header is buffered, when the limit
    // allows it.
    std::size_t NeededCapacity() const;
    // Compacts, then grows the buffer to the needed capacity.
    void MakeRoom();

    std::uint32_t m_maxPayloadBytes;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;  // first byte not yet taken out
    std::size_t m_end = 0;    // one past the last received byte
    std::uint32_t m_oversizedPayloadBytes = 0;
};
