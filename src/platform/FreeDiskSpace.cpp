/*
 * Multiplies f_bavail by f_frsize, the unit in which statvfs counts blocks, both widened to 64
 * bits beforehand.
 */
#include "FreeDiskSpace.h"

#include <sys/statvfs.h>

namespace Platform {

uint64_t GetFreeDiskSpace(const std::string& path)
{
    struct statvfs volume {};
    if (path.empty() || ::statvfs(path.c_str(), &volume) != 0)
        return 0;
    return static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

}  // namespace Platform
