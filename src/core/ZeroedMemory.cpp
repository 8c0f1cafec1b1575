#include "ZeroedMemory.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

// The huge page of x86-64 (a page-table entry one level up).
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

void* MapFresh(std::size_t bytes)
{
    // An anonymous private mapping is zero by definition and backed by memory only where it is written,
    // which calloc promises only for blocks above its own, moving, threshold.
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return block;
}

// A block that starts on a huge-page boundary, so that every 2 MB of it can be one huge page: mapped a huge
// page longer than asked, the ends beyond the aligned block given back at once.
void* MapHugeAligned(std::size_t bytes)
{
    uint8_t* mapped = static_cast<uint8_t*>(MapFresh(bytes + kHugePageBytes));
    const uintptr_t address = reinterpret_cast<uintptr_t>(mapped);
    const std::size_t head = (kHugePageBytes - address % kHugePageBytes) % kHugePageBytes;
    if (head > 0)
        ::munmap(mapped, head);
    const std::size_t tail = kHugePageBytes - head;
    if (tail > 0)
        ::munmap(mapped + head + bytes, tail);
    // Only advice: where the system keeps no huge pages, the block stays one of small pages.
    (void)::madvise(mapped + head, bytes, MADV_HUGEPAGE);
    return mapped + head;
}

}  // namespace

void* AllocateZeroedPages(std::size_t bytes, PageSize pages)
{
    if (pages == PageSize::Huge && bytes >= kHugePageBytes)
        return MapHugeAligned(bytes);
    return MapFresh(bytes);
}

void FreeZeroedPages(void* block, std::size_t bytes)
{
    if (block != nullptr)
        ::munmap(block, bytes);
}
