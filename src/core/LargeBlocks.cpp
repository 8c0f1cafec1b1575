#include "LargeBlocks.h"

#include "ZeroedMemory.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

void* AllocateLargeBlock(std::size_t bytes)
{
    if (bytes < kHugePageBytes) {
        void* block = std::malloc(bytes);
        if (block == nullptr && bytes > 0)
            throw std::bad_alloc();
        return block;
    }
    // Whole huge pages, so that its last part is not of small pages; only what is written takes memory.
    const std::size_t blockBytes = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* block = nullptr;
    if (::posix_memalign(&block, kHugePageBytes, blockBytes) != 0)
        throw std::bad_alloc();
    // Only advice: where the system keeps no huge pages, the block stays one of small pages.
    (void)::madvise(block, blockBytes, MADV_HUGEPAGE);
    return block;
}

void FreeLargeBlock(void* block, std::size_t)
{
    std::free(block);
}
