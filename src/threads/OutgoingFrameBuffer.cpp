#include "OutgoingFrameBuffer.h"

#include "messages/MessageFrame.h"
#include "core/LargeBlocks.h"

#include <algorithm>

void COutgoingFrameBuffer::Reserve(std::size_t bytes)
{
    if (bytes <= m_bytes)
        return;
    // Twice the room it had, so that replies that grow one after the other (a range asked on from where the
    // last one ended) move it a few times only; never beyond the largest frame.
    const std::size_t grown = std::max(bytes, std::min(2 * m_bytes, CMessageFrame::kMaxOutgoingFrameBytes));
    Release();
    m_data = static_cast<char*>(AllocateLargeBlock(grown));
    m_bytes = grown;
}

void COutgoingFrameBuffer::Release()
{
    FreeLargeBlock(m_data, m_bytes);
    m_data = nullptr;
    m_bytes = 0;
}
