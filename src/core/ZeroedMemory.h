// Zeroed memory that costs nothing until it is written. calloc takes a large block as fresh pages from the
// system, which read as zero without being cleared, so a big buffer that is only partly used takes memory
// only for the pages that are written; new T[n]() would clear (and so touch) every byte at once.
// AllocateZeroedPages always takes fresh pages, however small the block, so that what is made there may
// count on every byte being zero.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

struct FreeWithCStd {
    void operator()(void* block) const { std::free(block); }
};

// count zero-valued elements of a trivial type.
template <typename T>
using ZeroedArray = std::unique_ptr<T[], FreeWithCStd>;

template <typename T>
ZeroedArray<T> NewZeroedArray(std::size_t count)
{
    static_assert(std::is_trivial<T>::value, "zero bytes are a value only of trivial types");
    void* block = std::calloc(count, sizeof(T));
    if (block == nullptr && count > 0)
        throw std::bad_alloc();
    return ZeroedArray<T>(static_cast<T*>(block));
}

// Asks a constructor to count on the memory it is made in reading as zero (fresh pages), so that it clears
// nothing and touches only what it writes.
struct OnZeroedMemory {};

// Pages are aligned far beyond any record's needs.
constexpr std::size_t kZeroedPagesAlignment = 4096;

// The huge page of x86-64 (a page-table entry one level up).
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// What backs a block of fresh pages. Huge pages (2 MB) suit a large block that is soon written whole, as a
// replay writes its ring of step records: the system fills one in a single page fault where small pages take
// 512 faults, each of which costs far more than clearing its 4 KB (most of all in a virtual machine). A block
// only partly used then takes memory in steps of 2 MB. A system without huge pages backs it with small ones.
enum class PageSize { Small, Huge };

// bytes of fresh pages, all zero and none touched; throws std::bad_alloc when there are none.
void* AllocateZeroedPages(std::size_t bytes, PageSize pages = PageSize::Small);
// Gives back a block of AllocateZeroedPages, with the size it was asked for.
void FreeZeroedPages(void* block, std::size_t bytes);
