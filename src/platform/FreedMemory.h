// Gives the memory that the process has freed back to the system. The C library keeps freed blocks for the
// next allocations, and after a large block is freed it raises its threshold for fresh pages to that block's
// size, so that the next large blocks come from its heaps and stay there: a connection that sent a few replies
// of 20 MB would hold as much for good.
#pragma once

// Large blocks (a reply's frame, its values) come from fresh pages and go back to the system when freed; set
// once at start, before any thread allocates.
void KeepLargeBlocksApart();
// The small blocks freed since, as far as whole pages of them are free.
void GiveFreedMemoryBack();
