// The buffer a connection writes each outgoing frame into before it sends it. It grows to the largest frame it
// had to hold, in large blocks (core/LargeBlocks.h), and neither clears nor keeps what it held: every frame is
// written whole before it is sent. Given back, it holds nothing until the next frame.
#pragma once

#include <cstddef>

class COutgoingFrameBuffer {
public:
    COutgoingFrameBuffer() = default;
    ~COutgoingFrameBuffer() { Release(); }
    COutgoingFrameBuffer(const COutgoingFrameBuffer&) = delete;
    COutgoingFrameBuffer& operator=(const COutgoingFrameBuffer&) = delete;

    char* Data() { return m_data; }
    const char* Data() const { return m_data; }
    std::size_t Size() const { return m_bytes; }
    // Room for a frame of that many bytes; what the buffer held is not kept when it grows.
    void Reserve(std::size_t bytes);
    void Release();

private:
    char* m_data = nullptr;
    std::size_t m_bytes = 0;
};
