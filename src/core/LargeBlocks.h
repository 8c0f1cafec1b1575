// Blocks for memory that is written whole soon after it is taken, and taken again soon after it is given back:
// the room of a GUI connection's large replies, which goes back to the system whenever the GUI is idle. A block
// of fresh small pages costs a page fault for every 4 KB written, a reply of 20 MB some 5,000 of them, each of
// which costs far more than clearing its page (most of all in a virtual machine). A block of 2 MB and more starts
// on a huge-page boundary and is advised as huge pages, which the system fills in one fault each; a system
// without huge pages backs it with small ones. The blocks come from the C library's allocator, so that tools
// that watch it (the address sanitizer) see them.
#pragma once

#include <cstddef>

// bytes of memory, not cleared; throws std::bad_alloc when there is none.
void* AllocateLargeBlock(std::size_t bytes);
// Gives back a block of AllocateLargeBlock with the size it was asked for.
void FreeLargeBlock(void* block, std::size_t bytes);
