/*
 * Cuts frames out of a byte stream held in one vector, where the bytes not yet taken lie between
 * m_begin and m_end. Bytes come in through WritePointer and Commit, or through Append, and advance
 * m_end; Next reads from m_begin and advances it. Compaction and growth happen on the write side
 * alone, so a caller takes frames until Next stops answering Frame and only then writes again.
 */
#include "messages/MessageFrameReader.h"

#include <algorithm>
#include <cstring>

#include <Poco/Format.h>

#include "core/ZavException.h"

// The smaller of the initial size and one largest frame: a limit of 100 gives 106 bytes, the
// default limit 65,536.
CMessageFrameReader::CMessageFrameReader(std::uint32_t maxPayloadBytes)
    : m_maxPayloadBytes(maxPayloadBytes),
      m_buffer(std::min(kInitialBytes, CMessageFrame::kHeaderBytes + static_cast<std::size_t>(maxPayloadBytes)))
{
}

std::size_t CMessageFrameReader::NeededCapacity() const
{
    if (BufferedBytes() < CMessageFrame::kHeaderBytes)
        return m_buffer.size();
    const CMessageFrame::S_Header header = CMessageFrame::ReadHeader(m_buffer.data() + m_begin);
    // A refused length must not size the buffer, so the capacity stays as it is.
    if (header.payloadBytes > m_maxPayloadBytes)
        return m_buffer.size();
    return std::max(m_buffer.size(), CMessageFrame::kHeaderBytes + static_cast<std::size_t>(header.payloadBytes));
}

void CMessageFrameReader::MakeRoom()
{
    // Compacting first puts the unfinished frame at offset 0, so the needed capacity, counted from
    // there, holds it whole.
    Compact();
    const std::size_t needed = NeededCapacity();
    if (needed > m_buffer.size())
        m_buffer.resize(needed);
}

void CMessageFrameReader::Compact()
{
    if (m_begin == 0) {
        return;
    }
    // Source and target may overlap, which memcpy does not allow.
    std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
}

char* CMessageFrameReader::WritePointer()
{
    MakeRoom();
    return m_buffer.data() + m_end;
}

std::size_t CMessageFrameReader::WritableBytes() const
{
    // Counted as after the compaction and growth that WritePointer and Append do first.
    return NeededCapacity() - BufferedBytes();
}

void CMessageFrameReader::Commit(std::size_t bytes)
{
    if (bytes > m_buffer.size() - m_end) {
        throw ZavLogicException(Poco::format("MessageFrameReader - Commit - %z bytes do not fit the %z free bytes",
                                             bytes, m_buffer.size() - m_end));
    }
    m_end += bytes;
}

std::size_t CMessageFrameReader::Append(const char* data, std::size_t size)
{
    // A header among the copied bytes may let the buffer grow: the copy goes on until nothing more fits.
    std::size_t taken = 0;
    // A frame with 100,000 payload bytes, appended to an empty 65,536-byte buffer, takes two
    // passes: 65,536 bytes, then, grown to 100,006 by the header now read, the other 34,470.
    while (taken < size) {
        char* target = WritePointer();
        const std::size_t piece = std::min(size - taken, m_buffer.size() - m_end);
        if (piece == 0)
            break;
        std::memcpy(target, data + taken, piece);
        m_end += piece;
        taken += piece;
    }
    return taken;
}

CMessageFrameReader::EResult CMessageFrameReader::Next(S_Frame& frame)
{
    if (BufferedBytes() < CMessageFrame::kHeaderBytes) {
        return EResult::NeedMore;
    }
    const CMessageFrame::S_Header header = CMessageFrame::ReadHeader(m_buffer.data() + m_begin);
    if (header.payloadBytes > m_maxPayloadBytes) {
        // Nothing is taken out here, so the next call meets the same header and answers Oversized
        // again.
        m_oversizedPayloadBytes = header.payloadBytes;
        return EResult::Oversized;
    }
    const std::size_t frameBytes = CMessageFrame::kHeaderBytes + header.payloadBytes;
    if (BufferedBytes() < frameBytes) {
        return EResult::NeedMore;
    }
    frame.code = header.code;
    frame.payload = m_buffer.data() + m_begin + CMessageFrame::kHeaderBytes;
    frame.payloadBytes = header.payloadBytes;
    m_begin += frameBytes;
    if (m_begin == m_end) {
        m_begin = m_end = 0;  // keeps the payload in place: nothing is moved until the next write
    }
    return EResult::Frame;
}

void CMessageFrameReader::Reset()
{
    // Only the positions are reset; a grown buffer keeps its size.
    m_begin = m_end = 0;
    m_oversizedPayloadBytes = 0;
}
