#include "FreedMemory.h"

#include <malloc.h>

namespace {

// Above the blocks a step's work allocates, below a reply of signal values that outgrows a connection's rest.
constexpr int kLargeBlockBytes = 1 << 20;

}  // namespace

void KeepLargeBlocksApart()
{
    // A threshold set by hand stays where it is set.
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

void GiveFreedMemoryBack()
{
    ::malloc_trim(0);
}
