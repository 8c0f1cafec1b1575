#include "ZeroedMemory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void* MapFresh(std::size_t bytes)
{
    // An anonymous private mapping is zero by definition and backed by memory only where it is written,
    // which calloc promises only for blocks above its own, moving, threshold.
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return block;
}

std::size_t PageBytes()
{
    static const std::size_t bytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

std::size_t WholePages(std::size_t bytes)
{
    const std::size_t page = PageBytes();
    return (bytes + page - 1) / page * page;
}

// Gives back pages that this file mapped. Only a wrong address or length fails, and would leave the pages
// mapped for the rest of the process: said on standard error, since a release has nobody to tell.
void Unmap(void* block, std::size_t bytes)
{
    if (::munmap(block, bytes) != 0)
        std::fprintf(stderr, "ZeroedMemory - the %zu bytes of pages at %p cannot be given back: %s\n", bytes, block,
                     std::strerror(errno));
}

// A block that starts on a huge-page boundary, so that every 2 MB of it can be one huge page: mapped a huge
// page longer than asked, the ends beyond the aligned block given back at once. The block ends on a page
// boundary, where the tail given back begins: a block whose size is no whole number of pages (a ring of 400
// records of 92,848 bytes) would otherwise leave the tail mapped.
void* MapHugeAligned(std::size_t bytes)
{
    const std::size_t blockBytes = WholePages(bytes);
    const std::size_t mappedBytes = blockBytes + kHugePageBytes;
    uint8_t* mapped = static_cast<uint8_t*>(MapFresh(mappedBytes));
    const uintptr_t address = reinterpret_cast<uintptr_t>(mapped);
    const std::size_t head = (kHugePageBytes - address % kHugePageBytes) % kHugePageBytes;
    if (head > 0)
        Unmap(mapped, head);
    const std::size_t tail = mappedBytes - head - blockBytes;
    if (tail > 0)
        Unmap(mapped + head + blockBytes, tail);
    // Only advice: where the system keeps no huge pages, the block stays one of small pages.
    (void)::madvise(mapped + head, blockBytes, MADV_HUGEPAGE);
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
    // A block is given back whole: the pages it began with, to the end of its last page.
    if (block != nullptr)
        Unmap(block, WholePages(bytes));
}
