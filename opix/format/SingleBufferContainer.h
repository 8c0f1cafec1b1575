// Memory of a SCAN buffer: one block, scan after scan, each scan laid out as the format's offsets say.
#pragma once

#include "OpixBufferContainer.h"

#include <memory>

namespace opix {

class SingleBufferContainer : public OpixBuffer::Container {
public:
    bool allocate(const DataFormat* format, int noScans) override;
    const uint8_t* getReadPointer(const char* component, const char* subComponent, int scan) const override;
    uint8_t* getWritePointer(const char* component, const char* subComponent, int scan) override;
    const uint8_t* getBlock() const override;
    uint8_t* getBlock() override;
    void clear() override;

private:
    // Null when the scan or the names lie outside the block.
    uint8_t* pointerTo(const char* component, const char* subComponent, int scan) const;

    std::unique_ptr<uint8_t[]> m_block;
    size_t m_blockBytes = 0;
    size_t m_scanBytes = 0;
};

} // namespace opix
