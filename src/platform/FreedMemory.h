// Gives the memory that the process has freed back to the system. The C library keeps freed blocks for the
// next allocations (and raises its threshold for fresh pages after a large block is freed, so that the next
// large block also stays), which leaves a connection that sent one reply of 20 MB holding as much for good.
#pragma once

void GiveFreedMemoryBack();
