/*
 * Allocates a separate block for each sub-component of a format and hands out addresses inside
 * these blocks by name and scan number. allocate() must succeed first: it records the format and
 * scan count and fills the map by index pair, and find() later turns names into the same pair. The
 * format is kept as a plain pointer and asked again at each look-up, so it has to stay alive and
 * keep its layout while the container is used. Read and write access share one address
 * calculation.
 */
#include "SubcomponentBufferContainer.h"

#include "opix/Component.h"
#include "opix/StringUtils.h"
#include "opix/SubComponent.h"

#include <cstring>
#include <limits>
#include <new>

namespace opix {

bool SubcomponentBufferContainer::allocate(const DataFormat* format, int noScans)
{
    // Old blocks go first, so pointers handed out earlier become invalid even when this call
    // fails.
    m_blocks.clear();
    m_format = format;
    // A negative count is treated as 0, which keeps the later casts to size_t from turning it into
    // a huge number.
    m_noScans = noScans > 0 ? noScans : 0;
    if (format == nullptr) {
        return false;
    }
    for (unsigned c = 0; c < format->numComponents(); ++c) {
        const Component* component = format->getComponent(c);
        for (unsigned s = 0; s < component->numSubComponents(); ++s) {
            const size_t bytesPerScan = component->getSubComponent(s)->getSize();
            // Tests by division, because the product itself could wrap. With a 32-bit size_t,
            // 2000000 bytes for 3000 scans is refused, as 4294967295 / 3000 is 1431655. The check
            // for a positive count also prevents division by zero.
            if (m_noScans > 0 && bytesPerScan > std::numeric_limits<size_t>::max() / static_cast<size_t>(m_noScans)) {
                m_blocks.clear();
                return false;
            }
            Block block;
            block.bytesPerScan = bytesPerScan;
            const size_t bytes = bytesPerScan * static_cast<size_t>(m_noScans);
            // A block of zero bytes is still entered in the map but holds no memory, so its
            // look-ups yield null pointers.
            if (bytes > 0) {
                // The nothrow form reports exhausted memory as null, which becomes a false return;
                // the bytes are not initialized, clear() zeroes them.
                block.bytes.reset(new (std::nothrow) uint8_t[bytes]);
                if (!block.bytes) {
                    m_blocks.clear();
                    return false;
                }
            }
            m_blocks[Key(c, s)] = std::move(block);
        }
    }
    return true;
}

const SubcomponentBufferContainer::Block* SubcomponentBufferContainer::find(const char* component,
                                                                            const char* subComponent) const
{
    if (m_format == nullptr) {
        return nullptr;
    }
    const std::string componentName = component != nullptr ? component : "";
    const std::string subComponentName = subComponent != nullptr ? subComponent : "";
    for (unsigned c = 0; c < m_format->numComponents(); ++c) {
        const Component* candidate = m_format->getComponent(c);
        if (!equalsNoCase(candidate->getName(), componentName)) {
            continue;
        }
        for (unsigned s = 0; s < candidate->numSubComponents(); ++s) {
            if (equalsNoCase(candidate->getSubComponent(s)->getName(), subComponentName)) {
                const auto it = m_blocks.find(Key(c, s));
                return it != m_blocks.end() ? &it->second : nullptr;
            }
        }
        // The first component with a matching name decides: a later one of the same name is not
        // searched, even if it has the wanted sub-component.
        return nullptr;
    }
    return nullptr;
}

// Null for unknown names, an empty block or a scan outside 0 to m_noScans - 1.
uint8_t* SubcomponentBufferContainer::pointerTo(const char* component, const char* subComponent, int scan) const
{
    const Block* block = find(component, subComponent);
    if (block == nullptr || !block->bytes || scan < 0 || scan >= m_noScans) {
        return nullptr;
    }
    // Rows lie back to back: with 4 bytes per scan, scan 3 starts at offset 12.
    return block->bytes.get() + block->bytesPerScan * static_cast<size_t>(scan);
}

const uint8_t* SubcomponentBufferContainer::getReadPointer(const char* component, const char* subComponent,
                                                           int scan) const
{
    return pointerTo(component, subComponent, scan);
}

uint8_t* SubcomponentBufferContainer::getWritePointer(const char* component, const char* subComponent, int scan)
{
    return pointerTo(component, subComponent, scan);
}

const uint8_t* SubcomponentBufferContainer::getSubComponentBlock(const char* component,
                                                                 const char* subComponent) const
{
    const Block* block = find(component, subComponent);
    return block != nullptr ? block->bytes.get() : nullptr;
}

uint8_t* SubcomponentBufferContainer::getSubComponentBlock(const char* component, const char* subComponent)
{
    const Block* block = find(component, subComponent);
    return block != nullptr ? block->bytes.get() : nullptr;
}

// Zeroes the contents but keeps the memory, so pointers handed out before remain valid.
void SubcomponentBufferContainer::clear()
{
    for (auto& entry : m_blocks) {
        if (entry.second.bytes) {
            std::memset(entry.second.bytes.get(), 0, entry.second.bytesPerScan * static_cast<size_t>(m_noScans));
        }
    }
}

} // namespace opix
