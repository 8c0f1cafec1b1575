// Which folder a folder is, whatever name leads to it: its device and inode. A folder that the core made or
// opened for a run is known by this, so that work at the run's end (an archive, a removal) can tell that the
// folder a name leads to now is still that folder, and not another one renamed or linked into its place.
#pragma once

#include "FileDescriptor.h"

#include <string>
#include <sys/types.h>

struct S_FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const S_FolderIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const S_FolderIdentity& other) const { return !(*this == other); }
};

namespace FolderIdentity {

// The identity of an open folder; path names it in a failure (Poco::FileException).
S_FolderIdentity Of(const CFileDescriptor& folder, const std::string& path);
// The identity of the folder the path leads to, as the files written by that path reach it (a symbolic link
// followed); raises Poco::FileException naming the path.
S_FolderIdentity At(const std::string& path);

}  // namespace FolderIdentity
