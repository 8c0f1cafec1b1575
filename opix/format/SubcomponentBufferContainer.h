// Memory of a SUBCOMPONENT buffer: one block per sub-component holding its bytes of one row per scan, scan
// after scan. Blocks are found by the component and sub-component that the names select in the format
// (ignoring case, first match), the same look-up every other name query of the library uses.
#pragma once

#include "OpixBufferContainer.h"

#include <map>
#include <memory>
#include <utility>

namespace opix {

class SubcomponentBufferContainer : public OpixBuffer::Container {
public:
    bool allocate(const DataFormat* format, int noScans) override;
    const uint8_t* getReadPointer(const char* component, const char* subComponent, int scan) const override;
    uint8_t* getWritePointer(const char* component, const char* subComponent, int scan) override;
    const uint8_t* getSubComponentBlock(const char* component, const char* subComponent) const override;
    uint8_t* getSubComponentBlock(const char* component, const char* subComponent) override;
    void clear() override;

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t bytesPerScan = 0;
    };
    // (component index, sub-component index) of the first match of the names.
    using Key = std::pair<unsigned, unsigned>;

    const Block* find(const char* component, const char* subComponent) const;
    uint8_t* pointerTo(const char* component, const char* subComponent, int scan) const;

    std::map<Key, Block> m_blocks;
};

} // namespace opix
