// The free space of a volume as the saver watches it: the bytes that the calling user may still write
// (an unprivileged process cannot use the blocks kept for root), queried through statvfs.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// Bytes available to the calling user on the volume that holds the path; 0 when the query fails
// (a missing path included), so that a failed query reads as a full disk.
uint64_t GetFreeDiskSpace(const std::string& path);

}  // namespace Platform
