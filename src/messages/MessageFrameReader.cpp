#include "messages/MessageFrameReader.h"

#include <algorithm>
#include <cstring>

#include <Poco/Format.h>

#include "core/ZavException.h"

CMessageFrameReader::CMessageFrameReader(std::uint32_t maxPayloadBytes)
    : m_maxPayloadBytes(maxPayloadBytes), m_buffer(CMessageFrame::kHeaderBytes + maxPayloadBytes)
{
}

void CMessageFrameReader::Compact()
{
    if (m_begin == 0) {
        return;
    }
    std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
}

char* CMessageFrameReader::WritePointer()
{
    Compact();
    return m_buffer.data() + m_end;
}

std::size_t CMessageFrameReader::WritableBytes() const
{
    // Counted as after the compaction that WritePointer and Append do first.
    return m_buffer.size() - BufferedBytes();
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
    const std::size_t taken = std::min(size, WritableBytes());
    if (taken > 0) {
        std::memcpy(WritePointer(), data, taken);
        m_end += taken;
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
    m_begin = m_end = 0;
    m_oversizedPayloadBytes = 0;
}
