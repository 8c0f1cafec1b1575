/*
 * Keeps all scans in one heap block and finds a field by arithmetic on scan number, scan size and
 * the format's offset. Pointers are available only after allocate has succeeded; reading and
 * writing share the checks in pointerTo.
 */
#include "SingleBufferContainer.h"

#include "opix/Component.h"
#include "opix/SubComponent.h"

#include <cstring>
#include <limits>
#include <new>

namespace opix {

bool SingleBufferContainer::allocate(const DataFormat* format, int noScans)
{
    // The old block goes first, so pointers handed out earlier are invalid after any call, even a
    // failing one.
    m_block.reset();
    m_blockBytes = 0;
    m_scanBytes = 0;
    m_format = format;
    m_noScans = noScans > 0 ? noScans : 0;
    if (format == nullptr || format->dataSize() < 0) {
        return false;
    }
    const size_t scanBytes = static_cast<size_t>(format->dataSize());
    // Dividing tests for overflow without computing the product that might wrap.
    if (m_noScans > 0 && scanBytes > std::numeric_limits<size_t>::max() / static_cast<size_t>(m_noScans)) {
        return false;
    }
    const size_t bytes = scanBytes * static_cast<size_t>(m_noScans);
    // Zero scans or an empty format succeeds without a block, so getBlock can be null after
    // allocate returned true.
    if (bytes > 0) {
        m_block.reset(new (std::nothrow) uint8_t[bytes]);
        if (!m_block) {
            return false;
        }
    }
    m_blockBytes = bytes;
    m_scanBytes = scanBytes;
    return true;
}

uint8_t* SingleBufferContainer::pointerTo(const char* component, const char* subComponent, int scan) const
{
    if (!m_block || m_format == nullptr || scan < 0 || scan >= m_noScans) {
        return nullptr;
    }
    const Component* named = m_format->getNamedComponent(component);
    const SubComponent* field = named != nullptr ? named->getNamedSubComponent(subComponent) : nullptr;
    const int32_t offset = m_format->getSubComponentOffset(component, subComponent);
    if (field == nullptr || offset < 0) {
        return nullptr;
    }
    // With scans of 100 bytes, scan 2 and offset 12 start at 212; a 4-byte field ends at 216,
    // within the 300 bytes of three scans.
    const size_t start = static_cast<size_t>(scan) * m_scanBytes + static_cast<size_t>(offset);
    if (start + field->getSize() > m_blockBytes) {
        return nullptr;
    }
    return m_block.get() + start;
}

const uint8_t* SingleBufferContainer::getReadPointer(const char* component, const char* subComponent, int scan) const
{
    return pointerTo(component, subComponent, scan);
}

uint8_t* SingleBufferContainer::getWritePointer(const char* component, const char* subComponent, int scan)
{
    return pointerTo(component, subComponent, scan);
}

const uint8_t* SingleBufferContainer::getBlock() const
{
    return m_block.get();
}

uint8_t* SingleBufferContainer::getBlock()
{
    return m_block.get();
}

void SingleBufferContainer::clear()
{
    // Zeroes the bytes but keeps the block, so pointers already handed out stay valid.
    if (m_block) {
        std::memset(m_block.get(), 0, m_blockBytes);
    }
}

} // namespace opix
