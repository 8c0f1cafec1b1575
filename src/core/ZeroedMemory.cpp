#include "ZeroedMemory.h"

#include <sys/mman.h>

void* AllocateZeroedPages(std::size_t bytes)
{
    // An anonymous private mapping is zero by definition and backed by memory only where it is written,
    // which calloc promises only for blocks above its own, moving, threshold.
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return block;
}

void FreeZeroedPages(void* block, std::size_t bytes)
{
    if (block != nullptr)
        ::munmap(block, bytes);
}
