// Removing a whole folder of the data folder (the folder of a failed start, a measurement archived and
// deleted): every entry is removed as the entry it is. The folder is opened without following a link, and each
// entry is then examined, opened and removed relative to its opened folder, never by a path name looked at a
// moment before: a subfolder that another process swaps for a symbolic link while the removal works is refused,
// not followed, so nothing outside the folder is touched, whatever was put into it or swapped in. A subfolder
// on which another file system is mounted (a mount point, a bind mount) is refused too, with its files.
#pragma once

#include "FileDescriptor.h"
#include "FolderEntry.h"
#include "FolderIdentity.h"

#include <string>
#include <vector>

namespace FolderRemoval {

// Removes the folder and everything in it; raises Poco::FileException naming the entry that could not go or
// that was refused (a symbolic link in the folder's own place or swapped in for a subfolder, a mount point).
void RemoveWhole(const std::string& folder);
// Removes, as RemoveWhole does, the folder under the name in an opened parent (one reached without a link, see
// CReachedFolder), which must still be the folder of the identity given: a link or another folder put under the
// name meanwhile is refused, and nothing of it is removed. path names the folder in a failure.
void RemoveFrom(const CFileDescriptor& parent, const std::string& name, const std::string& path,
                const S_FolderIdentity& expected);

// A file of a folder as a copy of it holds it (an archive packed it): its name and its identity when it was copied.
struct S_HeldFile {
    std::string name;
    FolderEntry::Identity identity;
};
// Removes the folder under the name in an opened parent (which must still be the folder of the identity given, as
// RemoveFrom requires) where a copy holds every entry of it: the folder must hold the held files alone, each still
// the very file copied with the same bytes (its identity), and nothing else. Each file is looked at again just
// before it is removed, and the folder itself goes only once empty. An entry of any other name (one that came since,
// a subfolder), a held file changed or put under its name since, or a look that fails keeps the folder: raises
// Poco::FileException (Poco::ReadFileException for a look that failed) naming the entry; nothing is removed where that
// is found before the first removal. path names the folder in a failure.
void RemoveHeld(const CFileDescriptor& parent, const std::string& name, const std::string& path,
                const S_FolderIdentity& expected, const std::vector<S_HeldFile>& held);

}  // namespace FolderRemoval
