// The path of a name relative to a folder's descriptor, for the preloaded libraries that watch the calls that take
// one (renameat, unlinkat): the folder's path as the kernel names it, then "/" and the name.
#pragma once

#include "DescriptorPath.h"

#include <fcntl.h>

#include <climits>
#include <string>

// AT_FDCWD or an absolute name: the name as it stands; empty where the kernel names no folder.
inline std::string PathAt(int folder, const char* name)
{
    if (name == nullptr)
        return "";
    if (folder == AT_FDCWD || name[0] == '/')
        return name;
    char path[PATH_MAX];
    if (!PathOfDescriptor(folder, path, sizeof path))
        return "";
    return std::string(path) + "/" + name;
}
