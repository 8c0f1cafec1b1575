// Zeroed memory that costs nothing until it is written. calloc takes a large block as fresh pages from the
// system, which read as zero without being cleared, so a big buffer that is only partly used takes memory
// only for the pages that are written; new T[n]() would clear (and so touch) every byte at once.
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
